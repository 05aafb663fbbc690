#pragma once
// The panel: the gauges it holds in panel order (each at its place), the host's state that they
// share (host variables, the named-variable registry, the key events sent) and the driving of each
// gauge's routines in the order a panel system calls them:
//   load: the import entry filled, then module_init;
//   install: query_routine, then install_routine with the module handle;
//   initialize_routine; then update, generate (with a phase) and draw any number of times;
//   kill_routine; unload: module_deinit, then the module is unloaded.
// A call out of that order is refused with a BenchError. While a routine or mouse function runs,
// the panel knows which gauge it called: that is the gauge every service call is traced for.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gauge_frame/host_records.h"
#include "panel_host/host/bitmap_image.h"
#include "panel_host/host/host_variables.h"
#include "panel_host/host/key_event_log.h"
#include "panel_host/os/module_loader.h"
#include "panel_host/host/mouse_list.h"
#include "panel_host/host/panel_renderer.h"
#include "panel_host/host/panel_services.h"
#include "panel_host/host/registry.h"

enum class GaugeLife { loaded, installed, initialized, killed };

struct PlacedGauge {
    std::string name;                 // the scenario's name for it
    LoadedModule module;
    GAUGEHDR *header = nullptr;       // Linkage.gauge_header_ptr
    ELEMENT_HEADER *head = nullptr;   // header->elements_list[0]: the one entry the host takes
    PIXPOINT place{};                 // top-left corner on the panel
    PIXSIZE placed_size{};            // drawn and clicked at this size; 0 for its own size
    GaugeLife life = GaugeLife::loaded;

    std::vector<std::pair<ELEMENT_HEADER *, std::unique_ptr<BuiltImage>>> images;  // built at install
    MouseList mouse;
    Surface surface;                  // what the last element_list_plot drew; sized by the head's picture
    bool drawn = false;               // plotted since install
    std::vector<const ELEMENT_HEADER *> last_drawn;  // elements of the last plot

    PIXSIZE own_size() const;         // the size given at mouse_list_install, else the surface's
    PIXSIZE shown_size() const;       // placed_size, else own_size
};

class Panel : public PanelServiceHandler {
public:
    Panel();
    ~Panel() override;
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

    // PanelServiceHandler: what the gauges call.
    void element_list_query(ELEMENT_HEADER *head) override;
    void element_list_install(ELEMENT_HEADER *head, MODULE_HANDLE module) override;
    void element_list_initialize(ELEMENT_HEADER *head) override;
    void element_list_update(ELEMENT_HEADER *head) override;
    void element_list_generate(ELEMENT_HEADER *head, UINT32 phase) override;
    void element_list_plot(ELEMENT_HEADER *head) override;
    void element_list_kill(ELEMENT_HEADER *head) override;
    void mouse_list_install(MOUSERECT *rects, GAUGEHDR *gauge, PIXSIZE *size) override;
    void mouse_list_register(MOUSERECT *rects, GAUGEHDR *gauge) override;
    void mouse_list_unregister(MOUSERECT *rects, GAUGEHDR *gauge) override;
    SINT32 trigger_key_event(UINT32 event_id, UINT32 value) override;
    SINT32 register_var_by_name(void *var, UINT32 type_code, const char *name) override;
    SINT32 initialize_var_by_name(MODULE_VAR *var, const char *name) override;
    void lookup_var(MODULE_VAR *var) override;
    SINT32 unregister_var_by_name(const char *name) override;

private:
    std::vector<std::unique_ptr<PlacedGauge>> gauges_;
    std::map<std::string, std::unique_ptr<SINT32>> stand_ins_;
    PANELS *services_ = nullptr;
    PANELS services_as_served_{};     // the table as the bench filled it, to find a gauge's change
    PlacedGauge *current_ = nullptr;  // the gauge whose routine or mouse function is running
    std::string pending_fault_;       // what a service found wrong during the current call
    IMAGE empty_image_{};             // given to an element whose bitmap could not be read

    template <class Call>
    void call_gauge(PlacedGauge &gauge, const std::string &routine, Call &&call);
    void check_services_unchanged() const;
    void require(const PlacedGauge &gauge, std::initializer_list<GaugeLife> states, const char *what) const;
    void fault(const std::string &what);
    void emit(const std::string &line);
    void emit_call(const std::string &service_and_args);  // a trace line for the current gauge
    PlacedGauge *gauge_of_header(const GAUGEHDR *header);
    PlacedGauge *gauge_of_head(const ELEMENT_HEADER *head, const char *service);
    std::string head_text(const PlacedGauge *gauge, const ELEMENT_HEADER *head) const;
    std::string gauge_text(const GAUGEHDR *header);
    // mouse_list_register and mouse_list_unregister: the rectangles `service` was given must be the
    // ones mouse_list_install was given for the gauge.
    void set_mouse_registered(const std::string &service, MOUSERECT *rects, GAUGEHDR *header, bool registered);
    void release_images(PlacedGauge &gauge);
    void build_images(PlacedGauge &gauge, ELEMENT_HEADER *head, MODULE_HANDLE module);
};

const char *life_text(GaugeLife life);

// The name that `gauge`'s header holds ("" for none), read as the module's other records are: a
// bad pointer there is reported as that record of that gauge.
std::string gauge_name_held(const PlacedGauge &gauge);
