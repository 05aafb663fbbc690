// The current-call record and the report line, shared by both builds' crash handlers.
#include "panel_host/platform/crash_guard.h"

#include <cstdio>
#include <cstring>

#include "panel_host/text/error_text.h"
#include "panel_host/output/output_files.h"

namespace {

// Plain fixed buffers: a handler reads them after a fault, when the heap may not be usable.
char where_[512] = "panel_host";
char gauge_[64] = "";
char routine_[256] = "";
bool start_up_ = false;

void copy_into(char *to, size_t size, const std::string &from) {
    std::snprintf(to, size, "%s", from.c_str());
}

}  // namespace

void set_crash_where(const std::string &where) { copy_into(where_, sizeof where_, one_line(where)); }

GaugeCallRecord::GaugeCallRecord(const std::string &gauge, const std::string &routine, bool start_up) {
    std::memcpy(saved_gauge_, gauge_, sizeof gauge_);
    std::memcpy(saved_routine_, routine_, sizeof routine_);
    saved_start_up_ = start_up_;
    start_up_ = start_up;
    copy_into(gauge_, sizeof gauge_, gauge);
    copy_into(routine_, sizeof routine_, routine);
}

GaugeCallRecord::~GaugeCallRecord() {
    std::memcpy(gauge_, saved_gauge_, sizeof gauge_);
    std::memcpy(routine_, saved_routine_, sizeof routine_);
    start_up_ = saved_start_up_;
}

bool module_start_up_running() { return start_up_; }

void compose_crash_report(const char *fault, char *line, size_t size) {
    if (gauge_[0] != '\0')
        std::snprintf(line, size, "panel_host: %s: %s crashed in %s: %s\n", where_, gauge_, routine_, fault);
    else
        std::snprintf(line, size, "panel_host: %s: the bench itself crashed, outside any gauge: %s\n", where_, fault);
    remove_part_files_now();
}
