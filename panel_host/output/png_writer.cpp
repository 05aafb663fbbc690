// The one file that compiles stb_image_write. The picture is encoded in memory and written as any
// output is (stbi_write_png itself checks neither its writes nor the close).
#include "panel_host/output/png_writer.h"

#include <cstdlib>
#include <memory>

#include "panel_host/text/bench_error.h"
#include "panel_host/output/output_files.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

void write_png(const std::string &path, const PanelPicture &picture) {
    int size = 0;
    unsigned char *png = stbi_write_png_to_mem(picture.rgb.data(), int(picture.width * 3), int(picture.width),
                                               int(picture.height), 3, &size);
    if (png == nullptr) throw BenchError("cannot write " + path + ": no memory to encode the picture");
    const std::unique_ptr<unsigned char, void (*)(void *)> held(png, std::free);
    write_output_file(path, png, size_t(size));
}
