// The panel's gauges and the order in which it calls their routines.
#include "panel_host/host/panel.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "panel_host/text/bench_error.h"
#include "panel_host/os/crash_guard.h"
#include "panel_host/text/error_text.h"
#include "panel_host/input/input_file.h"

// Takes each gauge module through load, install, initialize, repeated update, generate and draw,
// then kill and unload. From install to kill, each step checks the gauge's life, reads a routine
// pointer from its header and runs it through call_gauge, which keeps track of the current gauge
// and turns faults into errors; a null routine is skipped and the step still counts. Clicks go
// from panel pixels to a gauge and on into its mouse frame. Flags are reached through addresses
// kept in the registry. Named records around reads of module memory tell which gauge and record a
// crash belongs to.
const char *life_text(GaugeLife life) {
    switch (life) {
    case GaugeLife::loaded: return "loaded";
    case GaugeLife::installed: return "installed";
    case GaugeLife::initialized: return "initialized";
    case GaugeLife::killed: return "killed";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// The services work on this panel's own members through calls_. The copy of the table taken here
// is what check_services_unchanged compares with after each gauge call.
Panel::Panel()
    : calls_(gauges_, variables, registry, key_events, trace), stand_ins_(registry, trace),
      services_(serve_panel_services(&calls_)), services_as_served_(*services_) {}

// Calls no gauge routine; close() is what kills and unloads the gauges in order.
Panel::~Panel() {
    // Modules still loaded here are left to the process's end: after a failure their routines may
    // not be called again, and their images must stay until then.
    serve_panel_services(nullptr);
}

void Panel::emit(const std::string &line) {
    if (trace) trace(line);
}

// What left a gauge's call as a C++ exception, for the crash line.
static std::string exception_text() {
    // Only valid inside a catch block, where an exception is being handled. It can be null for an
    // exception that did not come from C++, and the name then stays "?".
    const std::type_info *type = abi::__cxa_current_exception_type();
    std::string name = type != nullptr ? type->name() : "?";
    // Starts as a failure, so that without a type to demangle the test below keeps the name as it
    // is.
    int status = 1;
    char *readable = type != nullptr ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr;
    if (status == 0 && readable != nullptr) name = readable;
    // The demangled name was allocated with malloc and is the caller's to free; it has been copied
    // into `name` by now.
    std::free(readable);
    std::string text = "a C++ exception left it: " + quoted(name);
    try {
        // Throws the handled exception again just to reach its what(). One not derived from
        // std::exception adds nothing, and the text ends with its type.
        throw;
    } catch (const std::exception &error) {
        text += " (" + quoted(error.what()) + ")";
    } catch (...) {
    }
    return text;
}

// The names of the PANELS table's entries, in its order.
static const char *const service_names[] = {
    "element_list_query", "element_list_install", "element_list_initialize", "element_list_update",
    "element_list_generate", "element_list_plot", "element_list_kill", "mouse_list_install",
    "mouse_list_register", "mouse_list_unregister", "trigger_key_event", "register_var_by_name",
    "initialize_var_by_name", "lookup_var", "unregister_var_by_name"};
// The table is counted as if it held function pointers alone. An entry added without its name
// stops the build here instead of shifting the names or reading past them.
static_assert(sizeof service_names / sizeof *service_names == sizeof(PANELS) / sizeof(void (*)()),
              "one name for each entry of the panel services table");

// The table is the host's: a gauge that writes into it would make the next gauge's service call go
// astray and be blamed for the crash. Checked after every call, while the caller is still named.
void Panel::check_services_unchanged() const {
    if (std::memcmp(services_, &services_as_served_, sizeof(PANELS)) == 0) return;
    using Entry = void (*)();
    // The entries have different function types, so both tables are copied into arrays of one
    // plain pointer type to be compared by index.
    Entry now[sizeof service_names / sizeof *service_names], served[sizeof now / sizeof *now];
    std::memcpy(now, services_, sizeof now);
    std::memcpy(served, &services_as_served_, sizeof served);
    // The scan never compares the last of the 15 entries: memcmp has already found a difference,
    // so when entries 0 to 13 match, it must be entry 14. This also keeps the index within
    // service_names.
    size_t changed = 0;
    while (changed + 1 < sizeof now / sizeof *now && now[changed] == served[changed]) ++changed;
    char text[160];
    std::snprintf(text, sizeof text, "it overwrote the host's panel services table (entry %u, %s)", unsigned(changed),
                  service_names[changed]);
    end_run_for_gauge_fault(text);
}

// The way into a gauge's routines: it traces the call, makes the gauge the current one for the
// services, and names gauge and routine while the routine runs.
template <class Call>
void Panel::call_gauge(PlacedGauge &gauge, const std::string &routine, Call &&call) {
    emit("-> " + gauge.name + " " + routine);
    // The gauge that was current before is kept and put back after the call, so that a call made
    // inside another gauge's call hands the services back to the right gauge.
    PlacedGauge *outer = calls_.enter(&gauge);
    {
        const GaugeCallRecord calling(gauge.name, routine);
        try {
            call();
        } catch (const BenchError &) {
            throw;  // the bench's own, from a service call
        } catch (...) {
            // exception_text needs the exception still being handled, so it has to be called
            // inside this catch block.
            end_run_for_gauge_fault(exception_text().c_str());
        }
        check_services_unchanged();
    }
    calls_.enter(outer);
    // A fault noted in calls_ during the call is raised only now, when the routine has returned
    // and the outer gauge is current again. Taking it even after a routine that seemed to succeed
    // keeps it from being missed.
    std::string what = calls_.take_fault();
    if (!what.empty()) throw BenchError(what);
}

// The steps call this before they read or run anything of the gauge, so a refused step leaves the
// gauge as it was.
void Panel::require(const PlacedGauge &gauge, std::initializer_list<GaugeLife> states, const char *what) const {
    if (std::find(states.begin(), states.end(), gauge.life) != states.end()) return;
    throw BenchError(std::string("cannot ") + what + " " + gauge.name + " while it is " + life_text(gauge.life) +
                     " (the host calls query and install, initialize, then update, generate and draw, kill last)");
}

// Each read of the module's records is named, so that a record pointing nowhere is reported as
// that record of that gauge.
static void check_gauge_records(const std::string &name, const LoadedModule &module) {
    const std::string &file = module.file;
    {
        const GaugeRecordRead reading(name, "Linkage");
        if (module.linkage->ModuleID != GAUGE_MODULE_ID)
            throw BenchError(file + ": Linkage has module id " + hex_text(module.linkage->ModuleID) +
                             ", not a gauge module's 0x13");
    }
    {
        const GaugeRecordRead reading(name, "ImportTable");
        if (module.import_table->PANELSentry.fnID != PANELS_ENTRY_ID)
            throw BenchError(file + ": ImportTable's first entry has id " +
                             hex_text(module.import_table->PANELSentry.fnID) + ", not the panel services' 0x0F");
    }
    // The chain is followed one pointer at a time, header, then elements_list, then its first
    // entry, and each is checked for null before the next is read through it.
    const GAUGEHDR *header = module.linkage->gauge_header_ptr;
    if (header == nullptr) throw BenchError(file + ": Linkage names no gauge header");
    ELEMENT_HEADER *const *list = nullptr;
    {
        const GaugeRecordRead reading(name, "gauge header (Linkage.gauge_header_ptr)");
        list = header->elements_list;
    }
    if (list == nullptr) throw BenchError(file + ": the gauge header's element list has no head");
    const GaugeRecordRead reading(name, "element list (gauge_header.elements_list)");
    if (list[0] == nullptr) throw BenchError(file + ": the gauge header's element list has no head");
}

// Until the gauge is in gauges_, nothing else owns the loaded module, so each refusal after
// loading has to unload it by hand. A BenchError from module_init comes later and leaves the gauge
// on the panel in the loaded state.
PlacedGauge &Panel::load(const std::string &name, const std::string &file) {
    if (find(name) != nullptr) throw BenchError("a gauge named " + name + " is already on the panel");
    // A folder, a FIFO or a device given as the module would stop or hang the loader.
    require_input_file(file, "module", MODULE_FILE_LIMIT);
    LoadedModule module;
    {
        // Loading runs the module's own start-up code (DllMain, a native module's constructors).
        const GaugeCallRecord loading(name, "loading its module " + file, true);
        module = load_gauge_module(file);
        check_services_unchanged();
    }
    // The same Linkage address means the same image in memory. Two gauges on it would share one
    // header and one import table, so the second is refused even if its file was given by another
    // path.
    for (const auto &other : gauges_)
        if (other->module.linkage == module.linkage) {
            unload_gauge_module(module);
            throw BenchError(file + " is already loaded as " + other->name);
        }
    try {
        // Must pass before the header and the list head are followed below, since those reads do
        // not check for null again.
        check_gauge_records(name, module);
    } catch (const BenchError &) {
        unload_gauge_module(module);
        throw;
    }
    auto gauge = std::make_unique<PlacedGauge>();
    gauge->name = name;
    gauge->module = module;
    gauge->header = module.linkage->gauge_header_ptr;
    {
        const GaugeRecordRead reading(name, "element list (gauge_header.elements_list)");
        gauge->head = gauge->header->elements_list[0];  // the head only: `list` may have no end marker
    }
    // A starting place in a row, from the number of gauges now on the panel: the first at x 10,
    // the second at 80, the third at 150, all at y 10.
    gauge->place = {SINT32(10 + 70 * gauges_.size()), 10};
    gauges_.push_back(std::move(gauge));
    // Refers to the gauge object itself, not to the vector's slot, so it stays valid when later
    // loads make gauges_ grow. It ends when the gauge is unloaded.
    PlacedGauge &loaded = *gauges_.back();

    // Has to be in place before ModuleInit runs, as the module reaches the panel services through
    // this pointer.
    loaded.module.import_table->PANELSentry.fnptr = services_;
    if (loaded.module.linkage->ModuleInit != nullptr)
        call_gauge(loaded, "module_init", [&] { loaded.module.linkage->ModuleInit(); });
    return loaded;
}

// The gauge must be on this panel. Its object is destroyed at the end, so the caller's reference
// and any other pointer to it must not be used afterwards.
void Panel::unload(PlacedGauge &gauge) {
    if (gauge.life == GaugeLife::installed || gauge.life == GaugeLife::initialized) kill(gauge);
    if (gauge.module.linkage->ModuleDeinit != nullptr)
        call_gauge(gauge, "module_deinit", [&] { gauge.module.linkage->ModuleDeinit(); });
    // Done while the module is still in memory: flags are read through registered addresses, and
    // those that lie in the module are no longer valid once it is unloaded.
    registry.forget_module(gauge.name);
    emit("-- " + gauge.name + " unloaded");
    {
        // Unloading runs the module's own end code (DllMain, a native module's destructors).
        const GaugeCallRecord unloading(gauge.name, "unloading its module " + gauge.module.file);
        unload_gauge_module(gauge.module);
    }
    // Comes last because the steps above still use the gauge's name and module.
    gauges_.erase(std::find_if(gauges_.begin(), gauges_.end(), [&](const auto &g) { return g.get() == &gauge; }));
}

// A routine of the gauge's header, read as one of its records.
template <class Routine>
static Routine routine_of(const PlacedGauge &gauge, Routine GAUGEHDR::*field) {
    // Covers only the read of the pointer. The routine is called after this record has ended, so a
    // crash inside it is reported as that routine and not as a bad header. A null result means
    // that the gauge has no such routine.
    const GaugeRecordRead reading(gauge.name, "gauge header (Linkage.gauge_header_ptr)");
    return gauge.header->*field;
}

// The text is copied into the returned string while the record is still in force, so a name
// pointer that leads nowhere is reported too. A null name gives an empty string.
std::string gauge_name_held(const PlacedGauge &gauge) {
    const GaugeRecordRead reading(gauge.name, "gauge name (gauge_header.gauge_name)");
    const char *name = gauge.header->gauge_name;
    return name != nullptr ? name : "";
}

// The gauge header's host-owned tail is the host's to use while it runs the gauge: the bench fills
// it with this pattern at install, as a host with fields of its own there would, and kill checks
// that the gauge left every word alone.
static UINT32 host_field_pattern(UINT32 word) { return 0xB0C70000u | word; }

static void check_host_fields(const PlacedGauge &gauge) {
    const GaugeRecordRead reading(gauge.name, "gauge header (its host fields)");
    for (UINT32 i = 0; i < GAUGE_HEADER_HOST_WORDS; ++i) {
        // Each word carries its own index, so word 3 must hold 0xB0C70003; a word copied over from
        // another position is noticed as well as a cleared one.
        if (gauge.header->host_fields[i] == host_field_pattern(i)) continue;
        char text[128];
        std::snprintf(text, sizeof text, ": gauge_header.host_fields[%u] is 0x%08X, not the bench's 0x%08X",
                      unsigned(i), unsigned(gauge.header->host_fields[i]), unsigned(host_field_pattern(i)));
        throw BenchError(gauge.name + text + " from install (a gauge never touches the host's fields)");
    }
}

void Panel::install(PlacedGauge &gauge) {
    require(gauge, {GaugeLife::loaded, GaugeLife::killed}, "install");
    {
        const GaugeRecordRead reading(gauge.name, "gauge header (its host fields)");
        // Written before query_routine, the first routine called below, and afresh at every
        // install, so that kill can notice a change made by any routine in between.
        for (UINT32 i = 0; i < GAUGE_HEADER_HOST_WORDS; ++i) gauge.header->host_fields[i] = host_field_pattern(i);
    }
    if (const auto query = routine_of(gauge, &GAUGEHDR::query_routine))
        call_gauge(gauge, "query_routine", [&] { query(); });
    if (const auto install = routine_of(gauge, &GAUGEHDR::install_routine))
        call_gauge(gauge, "install_routine module", [&] { install(gauge.module.handle); });
    // Set only when both routines have come back without a fault. After an error the gauge keeps
    // its earlier state, loaded or killed, and install may be tried again.
    gauge.life = GaugeLife::installed;
}

void Panel::initialize(PlacedGauge &gauge) {
    // An initialized gauge is accepted too, so initialize may be repeated without a kill in
    // between.
    require(gauge, {GaugeLife::installed, GaugeLife::initialized}, "initialize");
    if (const auto initialize = routine_of(gauge, &GAUGEHDR::initialize_routine))
        call_gauge(gauge, "initialize_routine", [&] { initialize(); });
    gauge.life = GaugeLife::initialized;
}

void Panel::update(PlacedGauge &gauge) {
    require(gauge, {GaugeLife::initialized}, "update");
    if (const auto update = routine_of(gauge, &GAUGEHDR::update_routine))
        call_gauge(gauge, "update_routine", [&] { update(); });
}

void Panel::generate(PlacedGauge &gauge, UINT32 phase) {
    // Like update and draw, this needs an initialized gauge and leaves its state alone, so the
    // three may be called in any order and as often as wanted.
    require(gauge, {GaugeLife::initialized}, "generate");
    if (const auto generate = routine_of(gauge, &GAUGEHDR::generate_routine))
        call_gauge(gauge, "generate_routine " + std::to_string(phase), [&] { generate(phase); });
}

void Panel::draw(PlacedGauge &gauge) {
    require(gauge, {GaugeLife::initialized}, "draw");
    if (const auto draw = routine_of(gauge, &GAUGEHDR::draw_routine))
        call_gauge(gauge, "draw_routine", [&] { draw(); });
}

void Panel::kill(PlacedGauge &gauge) {
    require(gauge, {GaugeLife::installed, GaugeLife::initialized}, "kill");
    if (const auto kill = routine_of(gauge, &GAUGEHDR::kill_routine))
        call_gauge(gauge, "kill_routine", [&] { kill(); });
    // Set before the checks below, so that a gauge whose host fields turn out changed already
    // counts as killed, and neither close nor unload calls its kill routine a second time.
    gauge.life = GaugeLife::killed;
    // A killed gauge is off the panel until it is installed again.
    gauge.surface.reset(0, 0);
    gauge.drawn = false;
    gauge.last_drawn.clear();
    // Last, because it throws: by then the surface and the drawing state have been cleared.
    check_host_fields(gauge);
}

void Panel::close() {
    // All gauges are killed before the first is unloaded, so every kill routine runs while the
    // other gauges' modules are still in memory. The unload loop then finds nothing left to kill,
    // and each turn removes one gauge until none is left.
    for (const auto &gauge : gauges_)
        if (gauge->life == GaugeLife::installed || gauge->life == GaugeLife::initialized) kill(*gauge);
    while (!gauges_.empty()) unload(*gauges_.front());
}

// `at` is in pixels from the gauge's corner; `point` gets the same place in the frame of the mouse
// boxes, also when nothing is hit. With a gauge shown 100 wide and a frame 200 wide, x 30 becomes
// 60.
const MOUSERECT *Panel::hit_at(const PlacedGauge &gauge, PIXPOINT at, UINT32 event, PIXPOINT &point) const {
    const PIXSIZE shown = gauge.shown_size();
    point = to_mouse_frame(at, shown, mouse_frame(gauge.mouse, shown));
    const GaugeRecordRead reading(gauge.name, "mouse rectangles (mouse_list_install)");
    return hit_test(gauge.mouse, point, event);
}

// True only when a mouse function was called. On false no gauge code has run, so click_panel can
// offer the click to a gauge beneath.
bool Panel::click(PlacedGauge &gauge, PIXPOINT at, UINT32 event) {
    PIXPOINT point{};
    const MOUSERECT *hit = hit_at(gauge, at, event, point);
    if (hit == nullptr) return false;
    char args[64];
    std::snprintf(args, sizeof args, " %d,%d 0x%X", int(point.x), int(point.y), unsigned(event));
    call_gauge(gauge, std::string("mouse_function") + args,
               [&] { hit->mouse_function(mouse_point_value(point), event); });
    return true;
}

PlacedGauge *Panel::click_panel(PIXPOINT point, UINT32 event) {
    return gauge_under(point, [&](PlacedGauge &gauge, PIXPOINT at) { return click(gauge, at, event); });
}

// Goes from the last gauge to the first, so where gauges overlap the later one is asked first. A
// gauge whose `takes` returns false lets the search go on to those under it.
PlacedGauge *Panel::gauge_under(PIXPOINT point, const std::function<bool(PlacedGauge &, PIXPOINT at)> &takes) const {
    for (auto it = gauges_.rbegin(); it != gauges_.rend(); ++it) {
        PlacedGauge &gauge = **it;
        const PIXSIZE size = gauge.shown_size();
        // Subtracted in 64 bits, since a point near the end of the 32-bit range would overflow.
        // For a gauge placed at 80,10 the point 100,30 becomes 20,20.
        const int64_t x = int64_t(point.x) - gauge.place.x, y = int64_t(point.y) - gauge.place.y;
        // The right and bottom edges are outside, so a gauge with a shown size of 0 is never
        // found.
        if (x < 0 || y < 0 || x >= size.width || y >= size.height) continue;
        // Within the gauge, so the offset from its corner fits a coordinate.
        if (takes(gauge, {SINT32(x), SINT32(y)})) return &gauge;
    }
    return nullptr;
}

PlacedGauge *Panel::gauge_under(PIXPOINT point) const {
    return gauge_under(point, [](PlacedGauge &, PIXPOINT) { return true; });
}

// Gives a point in pixels from the gauge's corner. The first child box with any visible pixel
// decides; with no such box, or with a null or endless list, it is the middle of the gauge.
PIXPOINT Panel::click_point_of(const PlacedGauge &gauge) const {
    const PIXSIZE shown = gauge.shown_size();
    std::vector<const MOUSERECT *> records;
    const GaugeRecordRead reading(gauge.name, "mouse rectangles (mouse_list_install)");
    if (collect_mouse_rects(gauge.mouse.rects, records).empty())
        for (const MOUSERECT *rect : records) {
            if (rect->rect_type != MOUSE_RECT_CHILD) continue;
            // The middle of the pixels whose clicks land in the box: a click there hits it.
            const PIXBOX area = placed_area(rect->relative_box, mouse_frame(gauge.mouse, shown), shown);
            // placed_area sets width and height to 0 together, so testing the width is enough to
            // pass over a box with no pixel on the gauge.
            if (area.width == 0) continue;
            return {SINT32(area.x + area.width / 2), SINT32(area.y + area.height / 2)};
        }
    return {SINT32(shown.width / 2), SINT32(shown.height / 2)};
}

std::vector<PIXBOX> Panel::click_areas() const {
    std::vector<PIXBOX> areas;
    for (const auto &gauge : gauges_) {
        const std::vector<PIXBOX> own = click_areas_of(*gauge);
        areas.insert(areas.end(), own.begin(), own.end());
    }
    return areas;
}

// Uses hit_test's conditions on registration, kind and mouse function, but not the event mask, as
// no event is given here. Overlapping boxes are all listed.
std::vector<PIXBOX> Panel::click_areas_of(const PlacedGauge &gauge) const {
    std::vector<PIXBOX> areas;
    const MouseList &list = gauge.mouse;
    if (!list.registered || list.rects == nullptr) return areas;
    const PIXSIZE shown = gauge.shown_size();
    std::vector<const MOUSERECT *> records;
    const GaugeRecordRead reading(gauge.name, "mouse rectangles (mouse_list_install)");
    collect_mouse_rects(list.rects, records);
    for (const MOUSERECT *rect : records) {
        if (rect->rect_type != MOUSE_RECT_CHILD || rect->mouse_function == nullptr) continue;
        const PIXBOX area = placed_area(rect->relative_box, mouse_frame(list, shown), shown);
        if (area.width == 0) continue;
        // Moves the area from the gauge's pixels to the panel's: an area at x 4 of a gauge placed
        // at x 80 starts at 84.
        areas.push_back({SINT32(int64_t(gauge.place.x) + area.x), SINT32(int64_t(gauge.place.y) + area.y), area.width,
                         area.height});
    }
    return areas;
}

// Finds at most one gauge, since load refuses a name already in use. The pointer holds until that
// gauge is unloaded.
PlacedGauge *Panel::find(const std::string &name) {
    for (const auto &gauge : gauges_)
        if (gauge->name == name) return gauge.get();
    return nullptr;
}

void Panel::publish_stand_in(const std::string &name, SINT32 value) { stand_ins_.publish(name, value); }

void Panel::withdraw_stand_in(const std::string &name) { stand_ins_.withdraw(name); }

// A current registration comes first, then the last known one of a withdrawn flag. `note` may be
// null and is written only in the withdrawn case, so the caller should pass it in empty.
SINT32 *Panel::flag_address(const std::string &name, std::string *note) {
    const Registration *registration = registry.find(name);
    if (registration == nullptr) {
        registration = registry.last_known(name);
        if (registration == nullptr) throw BenchError("no flag \"" + name + "\" has been registered");
        if (note) *note = " (withdrawn; read where " + registration->publisher + " had registered it)";
    }
    // Both kinds of registration pass these two checks, so a returned address is never null and
    // was registered as a 32-bit integer.
    if (registration->type_code != VAR_TYPE_SINT32)
        throw BenchError("\"" + name + "\" was registered with type code " + std::to_string(registration->type_code) +
                         ", not as a 32-bit integer (19)");
    if (registration->address == nullptr) throw BenchError("\"" + name + "\" was registered with a null address");
    return static_cast<SINT32 *>(registration->address);
}

// The publisher of the flag now at `name`'s address, and what the line calls the record.
static std::string flag_record(const NamedVariableRegistry &registry, const std::string &name, std::string &publisher) {
    // Looks the name up in the same order as flag_address, so that the publisher named is the one
    // whose address is about to be used.
    const Registration *registration = registry.find(name);
    if (registration == nullptr) registration = registry.last_known(name);
    publisher = registration != nullptr ? registration->publisher : std::string("bench");
    return "flag \"" + one_line(name) + "\" (the address it registered)";
}

SINT32 Panel::read_flag(const std::string &name, std::string *note) {
    SINT32 *address = flag_address(name, note);
    std::string publisher;
    const std::string record = flag_record(registry, name, publisher);
    // Declared after the two strings it is given, so it ends before they do, and in force while
    // the return statement reads through the address.
    const GaugeRecordRead reading(publisher, record.c_str());
    return *address;
}

void Panel::write_flag(const std::string &name, SINT32 value) {
    // Throws for an unknown flag, a wrong type or a null address before anything is written. No
    // note is asked for, so a withdrawn flag is written at its last known address without a word.
    SINT32 *address = flag_address(name);
    std::string publisher;
    const std::string record = flag_record(registry, name, publisher);
    const GaugeRecordRead writing(publisher, record.c_str());
    *address = value;
}
