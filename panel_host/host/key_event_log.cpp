// The key event log: runs of the same event from the same gauge.
#include "panel_host/host/key_event_log.h"

void KeyEventLog::add(UINT32 id, UINT32 value, const std::string &gauge) {
    ++total_;
    if (!runs_.empty()) {
        KeyEventRun &last = runs_.back();
        if (last.id == id && last.value == value && last.gauge == gauge) {
            ++last.count;
            return;
        }
    }
    runs_.push_back({id, value, gauge, 1});
}

std::vector<KeyEventRun> KeyEventLog::since(uint64_t first) const {
    std::vector<KeyEventRun> later;
    if (first >= total_) return later;
    // Walked from the end: the events asked for are the newest ones.
    uint64_t left = total_ - first;
    size_t start = runs_.size();
    while (left > 0) {
        --start;
        if (runs_[start].count >= left) break;
        left -= runs_[start].count;
    }
    later.assign(runs_.begin() + long(start), runs_.end());
    later.front().count = left;
    return later;
}
