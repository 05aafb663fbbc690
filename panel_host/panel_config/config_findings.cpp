// The findings about a panel configuration, printed one a line, long runs of one kind cut.
#include "panel_host/panel_config/config_findings.h"

#include "panel_host/text/error_text.h"

// Both totals go up before the cut, so problems() and notes() also count findings that are not
// printed. The key starts with "problem " or "note ", which counts a kind apart in each role.
void FindingPrinter::say(const ConfigFinding &finding) {
    ++(finding.problem ? problems_ : notes_);
    auto &count = kinds_[(finding.problem ? "problem " : "note ") + finding.kind];
    count.first = finding.problem;
    if (++count.second > LINES_PER_KIND) return;
    out_ << file_ << (finding.line > 0 ? ":" + std::to_string(finding.line) : std::string()) << ": "
         << (finding.problem ? "problem" : "note") << ": " << shown_text(finding.text) << "\n";
}

void FindingPrinter::cuts() {
    // Belongs after the last say(), since the counts are final only then.
    for (auto &[kind, count] : kinds_)
        if (count.second > LINES_PER_KIND) {
            // Only the first space ends the prefix: "problem number form" gives back "number
            // form".
            out_ << file_ << ": " << (count.first ? "problem" : "note") << ": ... and " << count.second - LINES_PER_KIND
                 << " more like it (" << kind.substr(kind.find(' ') + 1) << ")\n";
        }
}

void print_findings(const std::string &file, const std::vector<ConfigFinding> &findings, std::ostream &out) {
    FindingPrinter printer(file, out);
    printer.say(findings);
    printer.cuts();
}
