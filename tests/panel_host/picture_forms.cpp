// Writes a picture in each form that tests/panel_host/bmp_encoder.h knows, for the bench's
// end-to-end test of background pictures and for the picture fuzzer's seeds:
//   picture_forms OUT_DIR WIDTH HEIGHT
// gives OUT_DIR/NN.bmp (form NN) and OUT_DIR/NN.rgb, the pixels it must show (8-bit red, green,
// blue, top row first), and OUT_DIR/forms.txt with the forms' names, one a line.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "tests/panel_host/bmp_encoder.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: picture_forms OUT_DIR WIDTH HEIGHT\n");
        return 2;
    }
    const std::string out = argv[1];
    const int width = std::stoi(argv[2]), height = std::stoi(argv[3]);
    std::mt19937 random(1);
    std::ofstream names(out + "/forms.txt");
    int n = 0;
    for (const bmp_test::Form &form : bmp_test::every_form()) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", n++);
        bmp_test::Picture p = bmp_test::random_picture(form, random, width, height);
        // A white block at the top left (palette entry 1 made white), so that a picture drawn
        // upside down or mirrored is seen at a glance too.
        uint32_t masks[3];
        bmp_test::form_masks(form, masks);
        if (!p.palette.empty()) p.palette[1] = 0xFFFFFF;
        for (int i = 0; i < width * height; ++i) {
            const bool block = i % width < width / 4 && i / width < height / 4;
            if (block) p.raw[size_t(i)] = p.palette.empty() ? masks[0] | masks[1] | masks[2] : 1;
            if (block || !p.palette.empty()) p.expected[size_t(i)] = p.palette.empty() ? 0xFFFFFF : p.palette[p.raw[size_t(i)]];
        }
        std::ofstream(out + "/" + number + ".bmp", std::ios::binary) << bmp_test::encode(form, p);
        std::string rgb;
        for (uint32_t c : p.expected) rgb += char(c >> 16), rgb += char(c >> 8), rgb += char(c);
        std::ofstream(out + "/" + number + ".rgb", std::ios::binary) << rgb;
        names << form.name << "\n";
        if (!names) return 1;
    }
    return 0;
}
