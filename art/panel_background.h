// The background picture of the sample aircraft panel: a painted panel face for two windows of
// switches, as a designer's panel.cfg names it (file=background.bmp).
//
// 400 x 200 pixels, drawn for a design space of 200 x 100 (every design unit two pixels): a grey
// face lit from the top left, a raised frame, a faint 10-pixel grid that shows where a gauge lands,
// and a screw head in each corner. No pixel is pure black, so nothing of it reads as see-through.
#pragma once

#include "indexed_picture.h"

constexpr int kPanelBackgroundWidth = 400;
constexpr int kPanelBackgroundHeight = 200;

IndexedPicture panel_background();
