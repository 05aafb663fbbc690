#pragma once
// The files a run writes and reads, known before it starts (the command line's --trace and
// --summary, the scenario's snapshots and click audio, the scenario and module files), so that two
// outputs with one file, or an output over a file that the run reads, is refused before anything
// runs: otherwise the later output would silently replace the earlier one, or the trace the
// scenario it came from.
#include <string>
#include <vector>

struct RunFile {
    std::string path;  // as the bench will open it
    std::string role;  // how an error line names it: "--trace out/t.txt", "the snapshot of s.scenario:4 out/t.png"
    bool output = false;
};

// Throws BenchError "A is a folder" for an output whose name a folder has, "A and B are one file:
// ..." for two outputs that the system would write as one file (compared as resolved paths; on
// Windows without regard to case), or "A would replace B" for an output that is one of the run's
// inputs.
void check_run_files(const std::vector<RunFile> &files);
