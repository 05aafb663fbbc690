// The current-call record, the watchdog's bookkeeping and the report lines, shared by both builds'
// crash handlers.
#include "panel_host/os/crash_guard.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "panel_host/text/error_text.h"

namespace {

// Plain fixed buffers: a handler reads them after a fault, when the heap may not be usable.
char where_[512] = "";  // nothing named yet: the line then says only "panel_host: "
char gauge_[64] = "";
char routine_[256] = "";
char record_gauge_[64] = "";
char record_[128] = "";
bool start_up_ = false;

// Read by the watchdog thread: how deep the calls into gauges are now, and a number that changes
// whenever one begins or ends.
std::atomic<uint32_t> call_depth_{0};
std::atomic<uint32_t> call_sequence_{0};
std::atomic<uint32_t> call_limit_ms_{DEFAULT_CALL_LIMIT_MS};
std::atomic<uint32_t> run_limit_s_{DEFAULT_RUN_LIMIT_S};

// The time the gauges' calls have taken in this run (the outermost calls', which hold the inner
// ones), and when the outermost call in progress began.
std::atomic<uint64_t> calls_took_us_{0};
std::atomic<uint64_t> outer_call_began_us_{0};

// The watchdog thread's own view of the call it watches.
uint32_t watched_sequence_ = 0;
uint64_t watched_since_us_ = 0;
bool watching_ = false;

void copy_into(char *to, size_t size, const std::string &from) {
    std::snprintf(to, size, "%s", from.c_str());
}

// The call record changes between these two (the sequence is odd meanwhile).
void begin_change() {
    call_sequence_.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}
void end_change() { call_sequence_.fetch_add(1, std::memory_order_release); }

// A report's claim of the end: when it was taken and the fault it is for, so that the watchdog can
// end a report that never gets written (its thread stuck or dead); and whether its line has been
// taken by the one that writes it.
char claimed_fault_[256] = "";
std::atomic<uint64_t> claimed_at_us_{0};
std::atomic<bool> line_taken_{false};

}  // namespace

FixedLine::FixedLine(char *buffer, size_t size) : buffer_(buffer), size_(size) {
    if (size_ != 0) buffer_[0] = '\0';
}

FixedLine &FixedLine::text(const char *text) {
    for (; text != nullptr && *text != '\0' && length_ + 1 < size_; ++text) buffer_[length_++] = *text;
    if (size_ != 0) buffer_[length_] = '\0';
    return *this;
}

FixedLine &FixedLine::hex(uint64_t value, int min_digits) {
    char digits[17];
    int count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0 || count < min_digits);
    char reversed[20] = "0x";
    for (int i = 0; i < count; ++i) reversed[2 + i] = digits[count - 1 - i];
    reversed[2 + count] = '\0';
    return text(reversed);
}

FixedLine &FixedLine::number(uint64_t value) {
    char digits[21];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char reversed[21];
    for (int i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
    reversed[count] = '\0';
    return text(reversed);
}

void set_crash_where(const std::string &where) { copy_into(where_, sizeof where_, one_line(where)); }

void set_call_limit_ms(uint32_t ms) { call_limit_ms_.store(ms, std::memory_order_relaxed); }

void set_run_limit_s(uint32_t s) { run_limit_s_.store(s, std::memory_order_relaxed); }

void restart_run_time() { calls_took_us_.store(0, std::memory_order_relaxed); }

// The names are written between two steps of the sequence (a seqlock: odd while they change), so
// that the watchdog, which composes its line from them and then confirms that the sequence is the
// even one it judged, never reports a half-written name.
GaugeCallRecord::GaugeCallRecord(const std::string &gauge, const std::string &routine, bool start_up) {
    std::memcpy(saved_gauge_, gauge_, sizeof gauge_);
    std::memcpy(saved_routine_, routine_, sizeof routine_);
    saved_start_up_ = start_up_;
    begin_change();
    start_up_ = start_up;
    copy_into(gauge_, sizeof gauge_, one_line(gauge));
    copy_into(routine_, sizeof routine_, one_line(routine));
    if (call_depth_.load(std::memory_order_relaxed) == 0) outer_call_began_us_.store(monotonic_us(), std::memory_order_relaxed);
    call_depth_.fetch_add(1, std::memory_order_relaxed);
    end_change();
}

GaugeCallRecord::~GaugeCallRecord() {
    begin_change();
    if (call_depth_.fetch_sub(1, std::memory_order_relaxed) == 1)
        calls_took_us_.fetch_add(monotonic_us() - outer_call_began_us_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    std::memcpy(gauge_, saved_gauge_, sizeof gauge_);
    std::memcpy(routine_, saved_routine_, sizeof routine_);
    start_up_ = saved_start_up_;
    end_change();
}

GaugeRecordRead::GaugeRecordRead(const std::string &gauge, const char *record) {
    std::memcpy(saved_gauge_, record_gauge_, sizeof record_gauge_);
    std::memcpy(saved_record_, record_, sizeof record_);
    copy_into(record_gauge_, sizeof record_gauge_, one_line(gauge));
    copy_into(record_, sizeof record_, record);
}

GaugeRecordRead::~GaugeRecordRead() {
    std::memcpy(record_gauge_, saved_gauge_, sizeof record_gauge_);
    std::memcpy(record_, saved_record_, sizeof record_);
}

bool module_start_up_running() { return start_up_; }

uint32_t gauge_call_sequence() { return call_sequence_.load(std::memory_order_acquire); }

bool gauge_call_running() { return call_depth_.load(std::memory_order_acquire) != 0; }

namespace {

// "panel_host: WHERE: ", or "panel_host: " while nothing is named.
FixedLine &report_start(FixedLine &text) {
    text.text("panel_host: ");
    if (where_[0] != '\0') text.text(where_).text(": ");
    return text;
}

}  // namespace

void compose_crash_report(const char *fault, char *line, size_t size) {
    FixedLine text(line, size);
    report_start(text);
    if (gauge_[0] != '\0') text.text(gauge_).text(" crashed in ").text(routine_);
    else if (record_gauge_[0] != '\0') text.text("reading ").text(record_gauge_).text("'s ").text(record_);
    else text.text("the bench itself crashed, outside any gauge");
    text.text(": ").text(fault).text("\n");
}

void compose_other_thread_report(const char *deed, const char *module, const char *fault, char *line, size_t size) {
    FixedLine text(line, size);
    report_start(text).text("a thread other than the one that calls the gauges ").text(deed);
    if (module != nullptr && module[0] != '\0') text.text(" in ").text(module);
    text.text(": ").text(fault).text("\n");
}

void compose_hang_report(char *line, size_t size) {
    FixedLine text(line, size);
    report_start(text).text(gauge_).text(" hung in ").text(routine_);
    text.text(": no return within ").number(call_limit_ms_.load(std::memory_order_relaxed));
    text.text(" ms (the limit for one call; --call-limit-ms sets it)\n");
}

void compose_run_limit_report(char *line, size_t size) {
    FixedLine text(line, size);
    report_start(text).text("the gauges' calls have taken ").number(run_limit_s_.load(std::memory_order_relaxed));
    text.text(" s altogether, the limit for one run (--run-limit-s sets it)");
    if (gauge_[0] != '\0') text.text("; ").text(gauge_).text(" was in ").text(routine_);
    text.text("\n");
}

uint32_t watchdog_tick_ms() {
    const uint32_t limit = call_limit_ms_.load(std::memory_order_relaxed);
    const uint32_t tick = limit / 20;
    return tick < 1 ? 1 : tick > 50 ? 50 : tick;
}

bool call_over_limit(uint64_t now_us) {
    const uint32_t limit = call_limit_ms_.load(std::memory_order_relaxed);
    if (limit == 0 || call_depth_.load(std::memory_order_acquire) == 0) {
        watching_ = false;
        return false;
    }
    const uint32_t sequence = call_sequence_.load(std::memory_order_acquire);
    if (sequence % 2 != 0) {  // the record is changing: a call begins or ends
        watching_ = false;
        return false;
    }
    if (!watching_ || sequence != watched_sequence_) {
        watching_ = true;
        watched_sequence_ = sequence;
        watched_since_us_ = now_us;
        return false;
    }
    return now_us - watched_since_us_ >= uint64_t(limit) * 1000u;
}

bool watched_call_still_running() {
    std::atomic_thread_fence(std::memory_order_acquire);  // the names read before this are the ones judged
    return watching_ && call_depth_.load(std::memory_order_relaxed) != 0 &&
           call_sequence_.load(std::memory_order_relaxed) == watched_sequence_;
}

bool run_over_limit(uint64_t now_us) {
    const uint64_t limit_us = uint64_t(run_limit_s_.load(std::memory_order_relaxed)) * 1000000u;
    if (limit_us == 0) return false;
    uint64_t took = calls_took_us_.load(std::memory_order_relaxed);
    if (call_depth_.load(std::memory_order_acquire) != 0) {
        const uint64_t began = outer_call_began_us_.load(std::memory_order_relaxed);
        if (now_us > began) took += now_us - began;
    }
    return took >= limit_us;
}

void note_report_claimed(const char *fault, uint64_t now_us) {
    FixedLine(claimed_fault_, sizeof claimed_fault_).text(fault);
    claimed_at_us_.store(now_us == 0 ? 1 : now_us, std::memory_order_release);
}

bool report_stuck(uint64_t now_us) {
    const uint64_t at = claimed_at_us_.load(std::memory_order_acquire);
    return at != 0 && !line_taken_.load(std::memory_order_acquire) && now_us >= at &&
           now_us - at >= uint64_t(REPORT_CLAIM_LIMIT_MS) * 1000u;
}

bool take_report_line() { return !line_taken_.exchange(true, std::memory_order_acq_rel); }

void compose_unreported_fault(char *line, size_t size) {
    FixedLine text(line, size);
    report_start(text).text("a thread's fault could not be reported in full: ");
    text.text(claimed_fault_[0] != '\0' ? claimed_fault_ : "(the fault is not known)").text("\n");
}

void compose_verdict_fault_report(const char *fault, char *line, size_t size) {
    FixedLine text(line, size);
    text.text("panel_host: the bench itself crashed while writing the run's verdict or summary (what it wrote "
              "may be cut short): ").text(fault != nullptr ? fault : "a fault").text("\n");
}

void watchdog_look(uint64_t now_us) {
    static char line[1024];
    if (run_over_limit(now_us)) {
        compose_run_limit_report(line, sizeof line);
        write_report_and_end(line);
    }
    if (!call_over_limit(now_us)) return;
    compose_hang_report(line, sizeof line);
    if (watched_call_still_running()) write_report_and_end(line);
}

void end_run_for_gauge_fault(const char *what) {
    static char line[1024];
    compose_crash_report(what, line, sizeof line);
    write_report_and_end(line);
}
