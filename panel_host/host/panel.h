#pragma once
// The panel: the gauges it holds in panel order (each at its place), the host's state that they
// share (host variables, the named-variable registry, the key events sent) and the driving of each
// gauge's routines in the order a panel system calls them:
//   load: the import entry filled, then module_init;
//   install: query_routine, then install_routine with the module handle;
//   initialize_routine; then update, generate (with a phase) and draw any number of times;
//   kill_routine; unload: module_deinit, then the module is unloaded.
// A call out of that order is refused with a BenchError. While a routine or mouse function runs,
// the panel's services handler (PanelServiceCalls) knows which gauge it called: that is the gauge
// every service call is traced for. The flags the bench publishes itself are StandInPublishers'.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gauge_frame/host_records.h"
#include "panel_host/host/host_variables.h"
#include "panel_host/host/key_event_log.h"
#include "panel_host/host/panel_service_calls.h"
#include "panel_host/host/placed_gauge.h"
#include "panel_host/host/registry.h"
#include "panel_host/host/stand_in_publishers.h"

class Panel {
public:
    Panel();
    ~Panel();
    Panel(const Panel &) = delete;
    Panel &operator=(const Panel &) = delete;

    // Every line of the trace goes here, in order.
    std::function<void(const std::string &)> trace;

    PlacedGauge &load(const std::string &name, const std::string &file);
    void unload(PlacedGauge &gauge);
    void install(PlacedGauge &gauge);
    void initialize(PlacedGauge &gauge);
    void update(PlacedGauge &gauge);
    void generate(PlacedGauge &gauge, UINT32 phase);
    void draw(PlacedGauge &gauge);
    void kill(PlacedGauge &gauge);
    // Kills every installed gauge and unloads every gauge, in panel order.
    void close();

    // A click `at` pixels from the gauge's top-left corner on the panel: calls its mouse function
    // when a registered child rectangle is hit. Returns whether one was called.
    bool click(PlacedGauge &gauge, PIXPOINT at, UINT32 event);
    // The child rectangle that such a click hits, or null, and in `point` where it lands in the
    // frame of the gauge's boxes: the one mapping of clicks, of the pointer's shape over the live
    // panel and of the click areas. A fault while the list is read names the gauge.
    const MOUSERECT *hit_at(const PlacedGauge &gauge, PIXPOINT at, UINT32 event, PIXPOINT &point) const;
    // A click at a panel point: the topmost gauge (last in panel order) under it whose registered
    // child rectangle is hit gets it. Returns that gauge, or null.
    PlacedGauge *click_panel(PIXPOINT point, UINT32 event);
    // The topmost gauge (last in panel order) whose place, at its shown size, holds the panel point
    // and that `takes` it, given the point in pixels from the gauge's top-left corner; null when none.
    PlacedGauge *gauge_under(PIXPOINT point, const std::function<bool(PlacedGauge &, PIXPOINT at)> &takes) const;
    // The topmost gauge under the panel point, or null.
    PlacedGauge *gauge_under(PIXPOINT point) const;
    // The centre of the gauge's first child rectangle, in pixels from its top-left corner on the
    // panel; the gauge's centre when it has none.
    PIXPOINT click_point_of(const PlacedGauge &gauge) const;
    // Where a click lands: every child rectangle with a mouse function of every registered list,
    // as the panel pixels whose clicks hit it (the gauge's place, at its shown size).
    std::vector<PIXBOX> click_areas() const;
    // The same for one gauge.
    std::vector<PIXBOX> click_areas_of(const PlacedGauge &gauge) const;

    PlacedGauge *find(const std::string &name);
    const std::vector<std::unique_ptr<PlacedGauge>> &gauges() const { return gauges_; }

    // Stand-in publishers: a flag owned by the bench, registered under `name`.
    void publish_stand_in(const std::string &name, SINT32 value);
    void withdraw_stand_in(const std::string &name);
    // The 32-bit flag registered under `name` (or last registered, while its module is loaded).
    // Throws BenchError when there is none or it was not registered as a 32-bit integer.
    SINT32 *flag_address(const std::string &name, std::string *note = nullptr);
    // The flag's value read, or a new value written, at that address as its publisher's record: a
    // fault there names the publisher and the flag.
    SINT32 read_flag(const std::string &name, std::string *note = nullptr);
    void write_flag(const std::string &name, SINT32 value);

    HostVariables variables;
    NamedVariableRegistry registry;
    KeyEventLog key_events;

    // Two of the services as a gauge calls them through the table, for a caller on the bench's side.
    SINT32 trigger_key_event(UINT32 event_id, UINT32 value) { return calls_.trigger_key_event(event_id, value); }
    void lookup_var(MODULE_VAR *var) { calls_.lookup_var(var); }

private:
    std::vector<std::unique_ptr<PlacedGauge>> gauges_;
    PanelServiceCalls calls_;         // what the gauges call, served through the PANELS table
    StandInPublishers stand_ins_;
    PANELS *services_ = nullptr;
    PANELS services_as_served_{};     // the table as the bench filled it, to find a gauge's change

    template <class Call>
    void call_gauge(PlacedGauge &gauge, const std::string &routine, Call &&call);
    void check_services_unchanged() const;
    void require(const PlacedGauge &gauge, std::initializer_list<GaugeLife> states, const char *what) const;
    void emit(const std::string &line);
};

const char *life_text(GaugeLife life);

// The name that `gauge`'s header holds ("" for none), read as the module's other records are: a
// bad pointer there is reported as that record of that gauge.
std::string gauge_name_held(const PlacedGauge &gauge);
