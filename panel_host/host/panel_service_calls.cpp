// What each panel service does on the bench's panel, and the trace line it leaves.
#include "panel_host/host/panel_service_calls.h"

#include <string>

#include "panel_host/host/element_tree.h"
#include "panel_host/text/error_text.h"

namespace {

// A name a gauge passed, as the trace shows it: in quotes as given, or null.
std::string name_text(const char *name) { return name == nullptr ? "null" : "\"" + std::string(name) + "\""; }

}  // namespace

PanelServiceCalls::PanelServiceCalls(const std::vector<std::unique_ptr<PlacedGauge>> &gauges,
                                     HostVariables &variables, NamedVariableRegistry &registry,
                                     KeyEventLog &key_events, const std::function<void(const std::string &)> &trace)
    : gauges_(gauges), variables_(variables), registry_(registry), key_events_(key_events), trace_(trace) {
    // One shared placeholder for elements without a usable bitmap; release_images recognises it by
    // its address.
    empty_image_.format = BENCH_IMAGE_FORMAT_XRGB;
}

// Makes `gauge` the one that calls are traced for and returns the one before it, so that a caller
// can put that back with a second enter when a nested call ends.
PlacedGauge *PanelServiceCalls::enter(PlacedGauge *gauge) {
    PlacedGauge *outer = current_;
    current_ = gauge;
    return outer;
}

// The swap leaves the pending fault empty, so a fault is handed out once and the next one can be
// recorded.
std::string PanelServiceCalls::take_fault() {
    std::string what;
    what.swap(pending_fault_);
    return what;
}

// Keeps the first fault until take_fault collects it; later ones are dropped, as they may only
// follow from the first. Nothing is thrown here: the service carries on and returns to the gauge.
void PanelServiceCalls::fault(const std::string &what) {
    if (pending_fault_.empty()) pending_fault_ = what;
}

std::string PanelServiceCalls::current_name() const { return current_ != nullptr ? current_->name : std::string(); }

// Leaves the trace line before noting a call made outside any gauge routine, so that such a call
// still shows in the trace. Without a trace function set, the check is still made.
void PanelServiceCalls::emit_call(const std::string &service_and_args) {
    if (trace_)
        trace_((current_ != nullptr ? current_->name : std::string("(outside any gauge call)")) + " " +
               service_and_args);
    if (current_ == nullptr) fault(service_and_args + ": called while no gauge routine was running");
}

PlacedGauge *PanelServiceCalls::gauge_of_header(const GAUGEHDR *header) {
    for (const auto &gauge : gauges_)
        if (gauge->header == header) return gauge.get();
    return nullptr;
}

std::string PanelServiceCalls::gauge_text(const GAUGEHDR *header) {
    const PlacedGauge *gauge = gauge_of_header(header);
    return gauge != nullptr ? gauge->name : "unknown-gauge";
}

// Finds the gauge through the header that the element points to. A null result has already been
// recorded as a fault, so callers only need to skip the work that needs a gauge.
PlacedGauge *PanelServiceCalls::gauge_of_head(const ELEMENT_HEADER *head, const char *service) {
    PlacedGauge *gauge = head != nullptr ? gauge_of_header(head->gauge) : nullptr;
    if (gauge == nullptr)
        fault(std::string(service) + (head == nullptr ? " was given a null element"
                                                       : " was given an element whose gauge the bench did not load"));
    return gauge;
}

std::string PanelServiceCalls::head_text(const PlacedGauge *gauge, const ELEMENT_HEADER *head) const {
    if (head == nullptr) return "null";
    if (gauge != nullptr && head == gauge->head) return "head";
    return "element " + resource_id_text(head->resource_id) + " (not the head)";
}

// Changes nothing on the panel: the call is checked and traced only, as in
// element_list_initialize, element_list_update and element_list_generate.
void PanelServiceCalls::element_list_query(ELEMENT_HEADER *head) {
    PlacedGauge *gauge = gauge_of_head(head, "element_list_query");
    emit_call("element_list_query " + head_text(gauge, head));
}

// Takes the bench's pictures back out of the gauge's elements. The fields must be cleared before
// the list is, or they would point at pictures that the list no longer holds.
void PanelServiceCalls::release_images(PlacedGauge &gauge) {
    for (auto &[element, image] : gauge.images) {
        IMAGE **field = element_image_field(*element);
        // A field that the gauge has pointed elsewhere is left alone. The empty picture is tested
        // for too, because an install refused for its module handle puts it over the head's
        // picture while the old list remains.
        if (*field == &image->record || *field == &empty_image_) *field = nullptr;
    }
    gauge.images.clear();
}

// Reads a bitmap for each element of the tree, stores it in the element's picture field and sizes
// the gauge's surface to the head's picture. It appends to gauge.images, so the caller releases
// the old pictures first.
void PanelServiceCalls::build_images(PlacedGauge &gauge, ELEMENT_HEADER *head, MODULE_HANDLE module) {
    std::vector<ELEMENT_HEADER *> elements;
    const std::string tree_fault = collect_elements(head, elements);
    // Every element gets a picture, an empty one when its bitmap is bad, so that the gauge's own
    // steps after install still find one; the fault then ends the run.
    if (!tree_fault.empty()) {
        fault(gauge.module.file + ": " + tree_fault);
        *element_image_field(*head) = &empty_image_;
        // The element list cannot be relied on after a tree fault, so only the head gets the empty
        // picture and the surface keeps its old size.
        return;
    }
    for (ELEMENT_HEADER *element : elements) {
        BitmapResult bitmap = read_module_bitmap(module, element->resource_id);
        if (!bitmap.error.empty()) {
            fault(gauge.module.file + ": bitmap " + resource_id_text(element->resource_id) + ": " + bitmap.error);
            *element_image_field(*element) = &empty_image_;
            // One bad bitmap does not stop the rest from loading, though only the first fault is
            // kept.
            continue;
        }
        *element_image_field(*element) = &bitmap.image->record;
        // The field already points into this picture, so the entry must stay in the list until
        // release_images has cleared the field.
        gauge.images.emplace_back(element, std::move(bitmap.image));
    }
    // Read back through the field, as the head may hold either its own bitmap or the empty
    // picture. This relies on the loop having set the head's field.
    const IMAGE *background = *element_image_field(*head);
    gauge.surface.reset(background->size.width, background->size.height);
}

void PanelServiceCalls::element_list_install(ELEMENT_HEADER *head, MODULE_HANDLE module) {
    PlacedGauge *gauge = gauge_of_head(head, "element_list_install");
    const bool own_module = gauge != nullptr && module == gauge->module.handle;
    emit_call("element_list_install " + head_text(gauge, head) + " " + (own_module ? "module" : "other-module"));
    if (gauge == nullptr) return;
    // Resource ids mean something only within their own module, so a foreign handle is refused
    // before the old pictures are released.
    if (!own_module) {
        fault("element_list_install was given a module handle that is not " + gauge->name + "'s own");
        *element_image_field(*head) = &empty_image_;
        return;
    }
    release_images(*gauge);
    build_images(*gauge, head, module);
    // The surface has just been reset or its tree refused, so the gauge counts as not drawn until
    // the next plot.
    gauge->drawn = false;
}

void PanelServiceCalls::element_list_initialize(ELEMENT_HEADER *head) {
    PlacedGauge *gauge = gauge_of_head(head, "element_list_initialize");
    emit_call("element_list_initialize " + head_text(gauge, head));
}

void PanelServiceCalls::element_list_update(ELEMENT_HEADER *head) {
    // The image flags are read afresh at every plot, so they take effect without more work here.
    PlacedGauge *gauge = gauge_of_head(head, "element_list_update");
    emit_call("element_list_update " + head_text(gauge, head));
}

void PanelServiceCalls::element_list_generate(ELEMENT_HEADER *head, UINT32 phase) {
    PlacedGauge *gauge = gauge_of_head(head, "element_list_generate");
    emit_call("element_list_generate " + head_text(gauge, head) + " " + std::to_string(phase));
}

// Draws before tracing, because the trace line lists the elements drawn. With an unknown gauge or
// a faulty tree nothing is drawn, the line says so, and the previous surface and last_drawn stay
// as they were.
void PanelServiceCalls::element_list_plot(ELEMENT_HEADER *head) {
    PlacedGauge *gauge = gauge_of_head(head, "element_list_plot");
    std::vector<ELEMENT_HEADER *> elements;
    // A null head has already been recorded by gauge_of_head and must not be walked.
    const std::string tree_fault = head != nullptr ? collect_elements(head, elements) : std::string();
    std::string drawn_text;
    if (gauge != nullptr && tree_fault.empty()) {
        gauge->last_drawn = plot_elements(elements, gauge->surface);
        gauge->drawn = true;
        for (const ELEMENT_HEADER *e : gauge->last_drawn) drawn_text += " " + resource_id_text(e->resource_id);
    }
    emit_call("element_list_plot " + head_text(gauge, head) + " -> drew" + (drawn_text.empty() ? " nothing" : drawn_text));
    if (gauge != nullptr && !tree_fault.empty()) fault(gauge->module.file + ": " + tree_fault);
}

void PanelServiceCalls::element_list_kill(ELEMENT_HEADER *head) {
    PlacedGauge *gauge = gauge_of_head(head, "element_list_kill");
    emit_call("element_list_kill " + head_text(gauge, head));
    // Only the pictures go; the surface keeps what was last plotted.
    if (gauge != nullptr) release_images(*gauge);
}

// Traces the call whatever is wrong with it, then refuses it at the first failed check. The
// gauge's mouse record is written only after all the checks, so a refused call leaves an earlier
// list in place.
void PanelServiceCalls::mouse_list_install(MOUSERECT *rects, GAUGEHDR *header, PIXSIZE *size) {
    PlacedGauge *gauge = gauge_of_header(header);
    std::vector<const MOUSERECT *> records;
    const std::string list_fault = collect_mouse_rects(rects, records);
    size_t children = 0;
    // Only child rectangles are counted: a list of one other record and two children is traced as
    // rects(2 child).
    for (const MOUSERECT *r : records) children += r->rect_type == MOUSE_RECT_CHILD ? 1 : 0;
    const std::string size_text =
        size != nullptr ? std::to_string(size->width) + "x" + std::to_string(size->height) : std::string("null");
    emit_call("mouse_list_install rects(" + std::to_string(children) + " child) " + gauge_text(header) + " size " +
              size_text);
    if (gauge == nullptr) return fault("mouse_list_install was given a gauge header the bench did not load");
    if (!list_fault.empty()) return fault(gauge->module.file + ": " + list_fault);
    if (size == nullptr) return fault("mouse_list_install was given no size");
    gauge->mouse.rects = rects;
    gauge->mouse.size = *size;  // copied: the picture it points into goes at kill
    // A newly installed list takes effect only after mouse_list_register, even if the one before
    // it was registered.
    gauge->mouse.registered = false;
}

void PanelServiceCalls::mouse_list_register(MOUSERECT *rects, GAUGEHDR *header) {
    set_mouse_registered("mouse_list_register", rects, header, true);
}

void PanelServiceCalls::mouse_list_unregister(MOUSERECT *rects, GAUGEHDR *header) {
    set_mouse_registered("mouse_list_unregister", rects, header, false);
}

// Shared by register and unregister. The list is recognised by its address, so a copy of the
// installed rectangles is refused and the registered state stays unchanged.
void PanelServiceCalls::set_mouse_registered(const std::string &service, MOUSERECT *rects, GAUGEHDR *header, bool registered) {
    PlacedGauge *gauge = gauge_of_header(header);
    const bool installed = gauge != nullptr && rects == gauge->mouse.rects;
    emit_call(service + " " + (installed ? "rects " : "other-rects ") + gauge_text(header));
    if (gauge == nullptr) return fault(service + " was given a gauge header the bench did not load");
    if (!installed) return fault(service + " was given rectangles that mouse_list_install was not given");
    gauge->mouse.registered = registered;
}

// Logs the event under the calling gauge's name, then lets the host variables act on it. It
// returns 1 for any event id, whether or not a variable responds to it.
SINT32 PanelServiceCalls::trigger_key_event(UINT32 event_id, UINT32 value) {
    emit_call("trigger_key_event " + hex_text(event_id) + " " + std::to_string(value));
    key_events_.add(event_id, value, current_name());
    variables_.act_on_key_event(event_id);
    return 1;
}

SINT32 PanelServiceCalls::register_var_by_name(void *var, UINT32 type_code, const char *name) {
    // A null address is marked in the trace but is no fault here: it goes on to the registry,
    // which is why flag_lamps tests the address before reading it.
    emit_call("register_var_by_name " + name_text(name) + " " + std::to_string(type_code) +
              (var == nullptr ? " null" : ""));
    // fault returns nothing, so the comma supplies the 0 that tells the gauge the call failed.
    if (name == nullptr) return fault("register_var_by_name was given no name"), 0;
    registry_.register_name(name, var, type_code, current_name());
    return 1;
}

SINT32 PanelServiceCalls::initialize_var_by_name(MODULE_VAR *var, const char *name) {
    if (var == nullptr || name == nullptr) {
        emit_call("initialize_var_by_name " + name_text(name) + (var == nullptr ? " with no record" : ""));
        return fault("initialize_var_by_name was given no record or no name"), 0;
    }
    // Bound before tracing, as the line names the publisher found. A name without one is no fault:
    // the trace shows null and the gauge gets 0.
    const Registration *bound = registry_.bind(var, name, current_name());
    emit_call("initialize_var_by_name " + name_text(name) + " -> " + (bound != nullptr ? bound->publisher : "null"));
    return bound != nullptr ? 1 : 0;
}

void PanelServiceCalls::lookup_var(MODULE_VAR *var) {
    if (var == nullptr) {
        emit_call("lookup_var null");
        return fault("lookup_var was given no record");
    }
    // The value is copied into the gauge's record at the call, so a later change of the variable
    // shows only after another lookup.
    var->var_value = variables_.value(var->id);
    emit_call("lookup_var " + std::to_string(var->id) + " -> " + float_text(var->var_value));
}

SINT32 PanelServiceCalls::unregister_var_by_name(const char *name) {
    if (name == nullptr) {
        emit_call("unregister_var_by_name null");
        return fault("unregister_var_by_name was given no name"), 0;
    }
    // Counted before the name is unregistered, since afterwards the bound records could no longer
    // be found. The trace then reads, for example, "cleared 1 bound record" or "cleared 2 bound
    // records".
    const size_t cleared = registry_.records_bound_to(name).size();
    const bool known = registry_.unregister_name(name);
    emit_call("unregister_var_by_name " + name_text(name) + " -> " +
              (known ? "cleared " + std::to_string(cleared) + " bound record" + (cleared == 1 ? "" : "s")
                     : std::string("not registered")));
    // An unknown name is only traced as not registered and answered with 0; it is no fault, unlike
    // a null name.
    return known ? 1 : 0;
}
