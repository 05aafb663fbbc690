// The panel's gauges and the order in which it calls their routines.
#include "panel_host/host/panel.h"

#include <algorithm>
#include <cstdio>

#include "panel_host/text/bench_error.h"
#include "panel_host/platform/crash_guard.h"
#include "panel_host/text/error_text.h"

PIXSIZE PlacedGauge::own_size() const {
    if (mouse.rects != nullptr && mouse.size.width != 0 && mouse.size.height != 0) return mouse.size;
    return {surface.width, surface.height};
}

PIXSIZE PlacedGauge::shown_size() const {
    if (placed_size.width != 0 && placed_size.height != 0) return placed_size;
    return own_size();
}

const char *life_text(GaugeLife life) {
    switch (life) {
    case GaugeLife::loaded: return "loaded";
    case GaugeLife::installed: return "installed";
    case GaugeLife::initialized: return "initialized";
    case GaugeLife::killed: return "killed";
    }
    return "?";
}

Panel::Panel() : services_(serve_panel_services(this)) { empty_image_.format = BENCH_IMAGE_FORMAT_XRGB; }

Panel::~Panel() {
    // Modules still loaded here are left to the process's end: after a failure their routines may
    // not be called again, and their images must stay until then.
    serve_panel_services(nullptr);
}

void Panel::emit(const std::string &line) {
    if (trace) trace(line);
}

void Panel::fault(const std::string &what) {
    if (pending_fault_.empty()) pending_fault_ = what;
}

template <class Call>
void Panel::call_gauge(PlacedGauge &gauge, const std::string &routine, Call &&call) {
    emit("-> " + gauge.name + " " + routine);
    PlacedGauge *outer = current_;
    current_ = &gauge;
    {
        const GaugeCallRecord calling(gauge.name, routine);
        call();
    }
    current_ = outer;
    if (!pending_fault_.empty()) {
        std::string what;
        what.swap(pending_fault_);
        throw BenchError(what);
    }
}

void Panel::require(const PlacedGauge &gauge, std::initializer_list<GaugeLife> states, const char *what) const {
    if (std::find(states.begin(), states.end(), gauge.life) != states.end()) return;
    throw BenchError(std::string("cannot ") + what + " " + gauge.name + " while it is " + life_text(gauge.life) +
                     " (the host calls query and install, initialize, then update, generate and draw, kill last)");
}

static void check_gauge_records(const LoadedModule &module) {
    const std::string &file = module.file;
    if (module.linkage->ModuleID != GAUGE_MODULE_ID)
        throw BenchError(file + ": Linkage has module id " + hex_text(module.linkage->ModuleID) +
                         ", not a gauge module's 0x13");
    if (module.import_table->PANELSentry.fnID != PANELS_ENTRY_ID)
        throw BenchError(file + ": ImportTable's first entry has id " + hex_text(module.import_table->PANELSentry.fnID) +
                         ", not the panel services' 0x0F");
    const GAUGEHDR *header = module.linkage->gauge_header_ptr;
    if (header == nullptr) throw BenchError(file + ": Linkage names no gauge header");
    if (header->elements_list == nullptr || header->elements_list[0] == nullptr)
        throw BenchError(file + ": the gauge header's element list has no head");
}

PlacedGauge &Panel::load(const std::string &name, const std::string &file) {
    if (find(name) != nullptr) throw BenchError("a gauge named " + name + " is already on the panel");
    LoadedModule module;
    {
        // Loading runs the module's own start-up code (DllMain, a native module's constructors).
        const GaugeCallRecord loading(name, "loading its module " + file, true);
        module = load_gauge_module(file);
    }
    for (const auto &other : gauges_)
        if (other->module.linkage == module.linkage) {
            unload_gauge_module(module);
            throw BenchError(file + " is already loaded as " + other->name);
        }
    try {
        check_gauge_records(module);
    } catch (const BenchError &) {
        unload_gauge_module(module);
        throw;
    }
    auto gauge = std::make_unique<PlacedGauge>();
    gauge->name = name;
    gauge->module = module;
    gauge->header = module.linkage->gauge_header_ptr;
    gauge->head = gauge->header->elements_list[0];  // the head only: `list` may have no end marker
    gauge->place = {SINT32(10 + 70 * gauges_.size()), 10};
    gauges_.push_back(std::move(gauge));
    PlacedGauge &loaded = *gauges_.back();

    loaded.module.import_table->PANELSentry.fnptr = services_;
    if (loaded.module.linkage->ModuleInit != nullptr)
        call_gauge(loaded, "module_init", [&] { loaded.module.linkage->ModuleInit(); });
    return loaded;
}

void Panel::unload(PlacedGauge &gauge) {
    if (gauge.life == GaugeLife::installed || gauge.life == GaugeLife::initialized) kill(gauge);
    if (gauge.module.linkage->ModuleDeinit != nullptr)
        call_gauge(gauge, "module_deinit", [&] { gauge.module.linkage->ModuleDeinit(); });
    registry.forget_module(gauge.name);
    emit("-- " + gauge.name + " unloaded");
    unload_gauge_module(gauge.module);
    gauges_.erase(std::find_if(gauges_.begin(), gauges_.end(), [&](const auto &g) { return g.get() == &gauge; }));
}

// The gauge header's host-owned tail is the host's to use while it runs the gauge: the bench fills
// it with this pattern at install, as a host with fields of its own there would, and kill checks
// that the gauge left every word alone.
static UINT32 host_field_pattern(UINT32 word) { return 0xB0C70000u | word; }

static void check_host_fields(const PlacedGauge &gauge) {
    for (UINT32 i = 0; i < GAUGE_HEADER_HOST_WORDS; ++i) {
        if (gauge.header->host_fields[i] == host_field_pattern(i)) continue;
        char text[128];
        std::snprintf(text, sizeof text, ": gauge_header.host_fields[%u] is 0x%08X, not the bench's 0x%08X",
                      unsigned(i), unsigned(gauge.header->host_fields[i]), unsigned(host_field_pattern(i)));
        throw BenchError(gauge.name + text + " from install (a gauge never touches the host's fields)");
    }
}

void Panel::install(PlacedGauge &gauge) {
    require(gauge, {GaugeLife::loaded, GaugeLife::killed}, "install");
    GAUGEHDR *h = gauge.header;
    for (UINT32 i = 0; i < GAUGE_HEADER_HOST_WORDS; ++i) h->host_fields[i] = host_field_pattern(i);
    if (h->query_routine != nullptr) call_gauge(gauge, "query_routine", [&] { h->query_routine(); });
    if (h->install_routine != nullptr)
        call_gauge(gauge, "install_routine module", [&] { h->install_routine(gauge.module.handle); });
    gauge.life = GaugeLife::installed;
}

void Panel::initialize(PlacedGauge &gauge) {
    require(gauge, {GaugeLife::installed, GaugeLife::initialized}, "initialize");
    GAUGEHDR *h = gauge.header;
    if (h->initialize_routine != nullptr) call_gauge(gauge, "initialize_routine", [&] { h->initialize_routine(); });
    gauge.life = GaugeLife::initialized;
}

void Panel::update(PlacedGauge &gauge) {
    require(gauge, {GaugeLife::initialized}, "update");
    GAUGEHDR *h = gauge.header;
    if (h->update_routine != nullptr) call_gauge(gauge, "update_routine", [&] { h->update_routine(); });
}

void Panel::generate(PlacedGauge &gauge, UINT32 phase) {
    require(gauge, {GaugeLife::initialized}, "generate");
    GAUGEHDR *h = gauge.header;
    if (h->generate_routine != nullptr)
        call_gauge(gauge, "generate_routine " + std::to_string(phase), [&] { h->generate_routine(phase); });
}

void Panel::draw(PlacedGauge &gauge) {
    require(gauge, {GaugeLife::initialized}, "draw");
    GAUGEHDR *h = gauge.header;
    if (h->draw_routine != nullptr) call_gauge(gauge, "draw_routine", [&] { h->draw_routine(); });
}

void Panel::kill(PlacedGauge &gauge) {
    require(gauge, {GaugeLife::installed, GaugeLife::initialized}, "kill");
    GAUGEHDR *h = gauge.header;
    if (h->kill_routine != nullptr) call_gauge(gauge, "kill_routine", [&] { h->kill_routine(); });
    gauge.life = GaugeLife::killed;
    // A killed gauge is off the panel until it is installed again.
    gauge.surface.reset(0, 0);
    gauge.drawn = false;
    gauge.last_drawn.clear();
    check_host_fields(gauge);
}

void Panel::close() {
    for (const auto &gauge : gauges_)
        if (gauge->life == GaugeLife::installed || gauge->life == GaugeLife::initialized) kill(*gauge);
    while (!gauges_.empty()) unload(*gauges_.front());
}

bool Panel::click(PlacedGauge &gauge, PIXPOINT at, UINT32 event) {
    const PIXPOINT point = to_mouse_frame(at, gauge.shown_size(), gauge.mouse.size);
    const MOUSERECT *hit = hit_test(gauge.mouse, point, event);
    if (hit == nullptr) return false;
    char args[64];
    std::snprintf(args, sizeof args, " %d,%d 0x%X", int(point.x), int(point.y), unsigned(event));
    call_gauge(gauge, std::string("mouse_function") + args,
               [&] { hit->mouse_function(mouse_point_value(point), event); });
    return true;
}

PlacedGauge *Panel::click_panel(PIXPOINT point, UINT32 event) {
    for (auto it = gauges_.rbegin(); it != gauges_.rend(); ++it) {
        PlacedGauge &gauge = **it;
        const PIXSIZE size = gauge.shown_size();
        const PIXPOINT at{point.x - gauge.place.x, point.y - gauge.place.y};
        if (at.x < 0 || at.y < 0 || UINT32(at.x) >= size.width || UINT32(at.y) >= size.height) continue;
        if (click(gauge, at, event)) return &gauge;
    }
    return nullptr;
}

PIXPOINT Panel::click_point_of(const PlacedGauge &gauge) const {
    const PIXSIZE shown = gauge.shown_size();
    std::vector<const MOUSERECT *> records;
    if (collect_mouse_rects(gauge.mouse.rects, records).empty() && gauge.mouse.size.width != 0 &&
        gauge.mouse.size.height != 0)
        for (const MOUSERECT *rect : records) {
            if (rect->rect_type != MOUSE_RECT_CHILD) continue;
            const PIXBOX &box = rect->relative_box;
            // The box's centre in the mouse frame, then scaled to the shown size (rounding up so
            // that it maps back inside the box).
            const int64_t fx = box.x + box.width / 2, fy = box.y + box.height / 2;
            const int64_t sx = (fx * shown.width + gauge.mouse.size.width - 1) / gauge.mouse.size.width;
            const int64_t sy = (fy * shown.height + gauge.mouse.size.height - 1) / gauge.mouse.size.height;
            return {SINT32(sx), SINT32(sy)};
        }
    return {SINT32(shown.width / 2), SINT32(shown.height / 2)};
}

// The placed pixels p whose frame point floor(p * frame / shown) falls in [start, start + length).
static void placed_span(int64_t start, int64_t length, UINT32 frame, UINT32 shown, int64_t &first, int64_t &end) {
    const auto ceil_div = [](int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); };
    first = ceil_div(start * shown, frame);
    end = ceil_div((start + length) * shown, frame);
}

std::vector<PIXBOX> Panel::click_areas() const {
    std::vector<PIXBOX> areas;
    for (const auto &gauge : gauges_) {
        const std::vector<PIXBOX> own = click_areas_of(*gauge);
        areas.insert(areas.end(), own.begin(), own.end());
    }
    return areas;
}

std::vector<PIXBOX> Panel::click_areas_of(const PlacedGauge &gauge) const {
    std::vector<PIXBOX> areas;
    const MouseList &list = gauge.mouse;
    if (!list.registered || list.rects == nullptr) return areas;
    const PIXSIZE shown = gauge.shown_size();
    const PIXSIZE frame = list.size.width != 0 && list.size.height != 0 ? list.size : shown;
    if (frame.width == 0 || frame.height == 0) return areas;
    std::vector<const MOUSERECT *> records;
    collect_mouse_rects(list.rects, records);
    for (const MOUSERECT *rect : records) {
        if (rect->rect_type != MOUSE_RECT_CHILD || rect->mouse_function == nullptr) continue;
        int64_t x0, x1, y0, y1;
        placed_span(rect->relative_box.x, rect->relative_box.width, frame.width, shown.width, x0, x1);
        placed_span(rect->relative_box.y, rect->relative_box.height, frame.height, shown.height, y0, y1);
        if (x1 <= x0 || y1 <= y0) continue;
        areas.push_back({SINT32(gauge.place.x + x0), SINT32(gauge.place.y + y0), SINT32(x1 - x0), SINT32(y1 - y0)});
    }
    return areas;
}

PlacedGauge *Panel::find(const std::string &name) {
    for (const auto &gauge : gauges_)
        if (gauge->name == name) return gauge.get();
    return nullptr;
}

void Panel::publish_stand_in(const std::string &name, SINT32 value) {
    auto &storage = stand_ins_[name];
    if (!storage) storage = std::make_unique<SINT32>();
    *storage = value;
    registry.register_name(name, storage.get(), VAR_TYPE_SINT32, "bench");
    emit("-- bench publishes \"" + name + "\" = " + std::to_string(value));
}

void Panel::withdraw_stand_in(const std::string &name) {
    const Registration *registration = registry.find(name);
    if (registration == nullptr || registration->publisher != "bench")
        throw BenchError("the bench publishes no stand-in flag \"" + name + "\"");
    registry.unregister_name(name);
    emit("-- bench withdraws \"" + name + "\"");
}

SINT32 *Panel::flag_address(const std::string &name, std::string *note) {
    const Registration *registration = registry.find(name);
    if (registration == nullptr) {
        registration = registry.last_known(name);
        if (registration == nullptr) throw BenchError("no flag \"" + name + "\" has been registered");
        if (note) *note = " (withdrawn; read where " + registration->publisher + " had registered it)";
    }
    if (registration->type_code != VAR_TYPE_SINT32)
        throw BenchError("\"" + name + "\" was registered with type code " + std::to_string(registration->type_code) +
                         ", not as a 32-bit integer (19)");
    if (registration->address == nullptr) throw BenchError("\"" + name + "\" was registered with a null address");
    return static_cast<SINT32 *>(registration->address);
}
