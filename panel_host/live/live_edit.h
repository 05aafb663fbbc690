#pragma once
// The live panel's edit mode: a designer places the gauge lines of a panel configuration by hand
// while the gauges run. A drag moves a gauge, a drag of its bottom-right corner resizes it, the
// arrow keys move it by one design unit (ten with Shift); every position is a whole number of its
// window's design units, as panel.cfg writes it. Moving a gauge changes only its place and size:
// it is the same gauge, running, with its state. Saving writes only the numbers of the lines that
// changed (panel_config_writer.h); a file changed on disk since it was read is not overwritten but
// read again. Nothing here is specific to one platform: the window passes panel points and keys.
#include <cstdint>
#include <string>
#include <vector>

#include "panel_host/host/panel.h"
#include "panel_host/host/panel_renderer.h"
#include "panel_host/panel_config/panel_config.h"
#include "panel_host/panel_config/panel_config_writer.h"
#include "panel_host/scenario/scenario_runner.h"

enum : uint32_t {
    EDIT_OUTLINE_COLOUR = 0x00C8FF,   // every gauge line that can be placed
    EDIT_SELECTED_COLOUR = 0xFFFFFF,  // the one selected, and its corner handle
    EDIT_HANDLE_SIDE = 5,             // panel pixels of the corner handle drawn
};

class LiveEdit {
public:
    LiveEdit(Panel &panel, ScenarioRunner &runner) : panel_(panel), runner_(runner) {}

    bool on() const { return on_; }
    // Edit mode on or off; returns what to tell. Turned on, each panel configuration the panel was
    // opened from is read as it is now (the bytes a save compares with the file on disk).
    std::string toggle();

    // The left button pressed at a panel point: the topmost gauge line there is selected, to be
    // resized when the point lies within `corner` panel pixels of its bottom-right corner, else
    // moved. Returns what to tell.
    std::string press(PIXPOINT point, int32_t corner);
    // The pointer moved to `point` with the button held; release() ends the drag (one undo step).
    std::string drag(PIXPOINT point);
    std::string release(PIXPOINT point);
    bool dragging() const { return drag_ != Drag::none; }
    // What the pointer would do at `point`: 0 nothing, 1 move a gauge, 2 resize it.
    int action_at(PIXPOINT point, int32_t corner) const;

    // The selected gauge moved by (dx, dy) design units.
    std::string nudge(int32_t dx, int32_t dy);
    // The last move or resize taken back.
    std::string undo();
    // Writes every changed gauge line into its panel configuration (the older file kept as
    // FILE.bak); returns what was written or why not.
    std::string save();
    // Whether a save wrote a file since the last call.
    bool take_written() {
        const bool w = written_;
        written_ = false;
        return w;
    }
    // The panel was read again from its configuration (a reload): each file's bytes are taken as
    // they are now, and the moves not written, the undo steps and the selection are dropped.
    void read_again();

    // Gauge lines moved since their configuration was read or written.
    size_t unsaved() const { return read_.size(); }

    // The outlines of every gauge line that can be placed, the selected one with its corner handle.
    void draw(PanelPicture &picture) const;

private:
    struct Ref {
        size_t window = 0, gauge = 0;  // runner_.windows()[window]->gauges[gauge]
        bool operator==(const Ref &o) const { return window == o.window && gauge == o.gauge; }
    };
    struct Step {
        Ref ref;
        ConfigGauge before;
    };
    struct ReadFile {
        std::string path;   // as the windows name it
        std::string bytes;  // as read, or as last written
    };
    struct AsRead {
        Ref ref;
        ConfigGauge line;  // the numbers the file holds
    };
    enum class Drag { none, move, resize };
    // What reading a configuration again found.
    struct Reread {
        bool read = false;
        size_t moved = 0;      // gauge lines placed anew as the file has them
        size_t unmatched = 0;  // lines of the panel not in the file, or of the file not on the panel
        std::string text;
    };

    Panel &panel_;
    ScenarioRunner &runner_;
    bool on_ = false;
    std::vector<ReadFile> files_;
    std::vector<AsRead> read_;  // each line moved since its file was read, with what the file holds
    bool selected_ = false;
    Ref selection_;
    Drag drag_ = Drag::none;
    PIXPOINT drag_from_{};
    ConfigGauge drag_start_;
    std::vector<Step> undo_;
    bool written_ = false;

    OpenedWindow &window_of(const Ref &r) const { return *runner_.windows()[r.window]; }
    WindowGauge &gauge_of(const Ref &r) const { return window_of(r).gauges[r.gauge]; }
    PlacedGauge *running(const WindowGauge &wg) const;
    ReadFile *file_of(const OpenedWindow &w);
    const ReadFile *file_of(const OpenedWindow &w) const;
    bool hit(PIXPOINT point, Ref &found) const;
    // Gives the line new numbers (kept within reach); false when the gauge would be too large.
    bool place(const Ref &r, ConfigGauge numbers);
    bool valid(const Ref &r) const;
    void forget_what_is_gone();
    std::string read_files();
    Reread reread(ReadFile &file);
    std::string line_text(const Ref &r) const;
    std::string value_text(const Ref &r) const;  // the line's value as the reader keeps it, once written
    GaugePlacement placement(const Ref &r) const;
};
