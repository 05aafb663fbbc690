// art_gen OUTDIR [--preview PREVIEWDIR]
//
// Draws the bitmaps of the lumatog and ombrix switch gauges and writes the
// click wave they play, as the resource files the modules embed:
//   OUTDIR/lumatog/{background,on,off}.bmp
//   OUTDIR/ombrix/{background,on,off}.bmp
//   OUTDIR/click.wav
//   OUTDIR/panel/background.bmp (the sample aircraft panel's background picture)
// With --preview, also writes enlarged PNG copies of the bitmaps.
// Output is the same, byte for byte, on every run.

#include "bitmap_writer.h"
#include "click_wave.h"
#include "file_output.h"
#include "panel_background.h"
#include "png_preview.h"
#include "switch_pictures.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Arguments {
    fs::path output_directory;
    std::optional<fs::path> preview_directory;
};

// Both strings become parts of output paths: the gauge is the folder and the name the file stem in
// write_resources, and write_previews joins the two with an underscore.
struct NamedPicture {
    const char* gauge;
    const char* name;
    IndexedPicture picture;
};

// Takes exactly one output directory and at most one preview directory, in either order. A second
// plain argument, an empty one or an unknown option gives no result, which main turns into the
// usage message.
std::optional<Arguments> parse_arguments(int argc, char** argv) {
    Arguments arguments;
    bool have_output = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--preview") {
            // The bounds test comes first, so a trailing --preview is refused before the next
            // argument is read; the second test refuses a repeated --preview.
            if (i + 1 >= argc || arguments.preview_directory) return std::nullopt;
            // Stepping i here consumes the directory, so the loop does not take it for OUTDIR on
            // its next turn. It is accepted as it stands, even with a leading dash.
            arguments.preview_directory = fs::path(argv[++i]);
        } else if (!have_output && !argument.empty() && argument[0] != '-') {
            arguments.output_directory = argument;
            have_output = true;
        } else {
            return std::nullopt;
        }
    }
    if (!have_output) return std::nullopt;
    return arguments;
}

// Renders each switch picture once; main hands the same list to both writers, so the previews show
// the same pixels as the bitmaps.
std::vector<NamedPicture> all_pictures() {
    std::vector<NamedPicture> pictures;
    pictures.push_back({"lumatog", "background", lumatog_background()});
    pictures.push_back({"lumatog", "on", lumatog_on()});
    pictures.push_back({"lumatog", "off", lumatog_off()});
    pictures.push_back({"ombrix", "background", ombrix_background()});
    pictures.push_back({"ombrix", "on", ombrix_on()});
    pictures.push_back({"ombrix", "off", ombrix_off()});
    return pictures;
}

void write_resources(const fs::path& out, const std::vector<NamedPicture>& pictures) {
    // The folders must exist before the loop, because write_file opens its temporary file beside
    // the target and creates no directory. Creating them also creates OUTDIR itself, which
    // click.wav relies on.
    ensure_directory(out / "lumatog");
    ensure_directory(out / "ombrix");
    for (const NamedPicture& p : pictures) {
        write_file(out / p.gauge / (std::string(p.name) + ".bmp"), encode_bitmap(p.picture));
    }
    write_file(out / "click.wav", encode_click_wave());
    ensure_directory(out / "panel");
    // Rendered here rather than listed in all_pictures, so the panel background gets no preview.
    write_file(out / "panel" / "background.bmp", encode_bitmap(panel_background()));
}

void write_previews(const fs::path& directory, const std::vector<NamedPicture>& pictures) {
    ensure_directory(directory);
    for (const NamedPicture& p : pictures) {
        // The previews share one flat folder, so the gauge prefix keeps lumatog_on.png and
        // ombrix_on.png apart.
        const std::string file_name = std::string(p.gauge) + "_" + p.name + ".png";
        write_file(directory / file_name, encode_preview_png(p.picture));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> arguments = parse_arguments(argc, argv);
    if (!arguments) {
        std::fprintf(stderr, "usage: art_gen OUTDIR [--preview PREVIEWDIR]\n");
        return 2;
    }
    // A failed write ends the run with the same status as bad usage, 2; files finished before the
    // failure stay in place.
    try {
        const std::vector<NamedPicture> pictures = all_pictures();
        write_resources(arguments->output_directory, pictures);
        if (arguments->preview_directory) write_previews(*arguments->preview_directory, pictures);
    } catch (const WriteError& error) {
        std::fprintf(stderr, "art_gen: %s\n", error.what());
        return 2;
    }
    return 0;
}
