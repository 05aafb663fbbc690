#pragma once
// `panel_host check PANEL.cfg`: a panel configuration opened on the bench as the panel would open
// it (every window in order, its gauges loaded, installed and initialized), then judged. One line a
// finding, "FILE:LINE: problem: what" or "FILE:LINE: note: what", and a last line with the count:
//   - a gauge line whose module is not found, holds another gauge or is built on other host records;
//   - a gauge number given twice, or missing between 00 and the highest of its window;
//   - a window that is never opened (a title after a missing number, a section without a title);
//   - a gauge that lies outside its window;
//   - two gauges whose click areas overlap (a click there goes to the later one);
//   - a note for a publisher placed in a window opened after the window of a gauge that binds its
//     name: it is bound only at that gauge's next initialize.
#include <ostream>
#include <string>

#include "panel_host/panel_config/panel_config.h"

// Returns 0 when no problem was found (notes alone leave it clean), 1 otherwise. Throws
// BenchError "FILE:LINE: what" when the file cannot be read as a panel configuration.
int check_panel_config_file(const std::string &file, const std::string &gauges_dir, std::ostream &out);
