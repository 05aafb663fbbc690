// The one file that compiles stb_image_write.
#include "panel_host/output/png_writer.h"

#include "panel_host/text/bench_error.h"
#include "panel_host/output/output_files.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

void write_png(const std::string &path, const PanelPicture &picture) {
    const std::string part = begin_output(path);
    const int ok = stbi_write_png(part.c_str(), int(picture.width), int(picture.height), 3, picture.rgb.data(),
                                  int(picture.width * 3));
    if (ok == 0) {
        forget_output(path);
        throw BenchError("cannot write " + path);
    }
}
