#pragma once
// Snapshots as PNG files, through stb_image_write.
#include <string>

#include "panel_host/host/panel_renderer.h"

// Writes `picture` to `path` (whole or not at all). Throws BenchError naming the path on failure.
void write_png(const std::string &path, const PanelPicture &picture);
