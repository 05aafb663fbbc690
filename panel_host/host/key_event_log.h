#pragma once
// The key events the gauges sent, in order, kept as runs: one entry for the same event sent again
// and again by the same gauge, with its count. A nav switch that sends its off-event at every update
// of an unpowered panel costs one entry however many cycles run, so the log grows with the changes,
// not with the cycles.
#include <cstdint>
#include <string>
#include <vector>

#include "gauge_frame/host_records.h"

struct KeyEventRun {
    UINT32 id = 0;
    UINT32 value = 0;
    std::string gauge;   // the gauge that sent it
    uint64_t count = 1;  // the same event this many times in a row
};

class KeyEventLog {
public:
    void add(UINT32 id, UINT32 value, const std::string &gauge);

    // Every event sent, counting each event of a run.
    uint64_t total() const { return total_; }
    const std::vector<KeyEventRun> &runs() const { return runs_; }

    // The events from the `first` (counted as total() counts) to the last, as runs; a run that
    // `first` falls inside is cut to the part at and after it.
    std::vector<KeyEventRun> since(uint64_t first) const;

private:
    std::vector<KeyEventRun> runs_;
    uint64_t total_ = 0;
};
