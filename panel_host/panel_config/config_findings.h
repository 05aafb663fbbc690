#pragma once
// The findings about a panel configuration as the bench prints them, one a line:
// "FILE:LINE: problem: what" or "FILE:LINE: note: what". Of one kind, the first LINES_PER_KIND are
// printed and the rest counted in one line ("... and 950 more like it (gap)"), as the module check
// does, so that a file of a thousand windows with the same fault says it in a few lines, while a
// designer's real panel (a few dozen lines of one kind at most) is listed whole.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "panel_host/panel_config/panel_config.h"

class FindingPrinter {
public:
    static constexpr int LINES_PER_KIND = 50;

    FindingPrinter(const std::string &file, std::ostream &out) : file_(file), out_(out) {}
    void say(const ConfigFinding &finding);
    void say(const std::vector<ConfigFinding> &findings) {
        for (const ConfigFinding &f : findings) say(f);
    }
    // The counts of the kinds that were cut.
    void cuts();
    int problems() const { return problems_; }
    int notes() const { return notes_; }

private:
    std::string file_;
    std::ostream &out_;
    int problems_ = 0;
    int notes_ = 0;
    std::map<std::string, std::pair<bool, int>> kinds_;  // kind: (a problem, findings of it)
};

// Prints `findings` about `file`, a long run of one kind cut.
void print_findings(const std::string &file, const std::vector<ConfigFinding> &findings, std::ostream &out);
