/*
 * Puts a PanelCall for each service call into one static recorder, then carries out the little
 * that tests rely on: an image for an installed element, the name registry and the value of
 * variable 10. A test takes the table from reset_recording_panels, runs gauge routines and reads
 * the calls back through recorder(). The two hooks run inside their service, after the call is
 * recorded and before it returns, so a test can look at the gauge's state in the middle of a
 * routine.
 */
#include "tests/support/recording_panels.h"

static RecordingPanels the_recorder;

RecordingPanels &recorder() { return the_recorder; }

static void record(const char *service, const void *first = nullptr, const void *second = nullptr,
                   UINT32 value = 0, const char *name = nullptr) {
    PanelCall call;
    call.service = service;
    call.first = first;
    call.second = second;
    call.value = value;
    // A std::string must not be assigned a null pointer, so a service without a name records an
    // empty one.
    call.name = name ? name : "";
    the_recorder.calls.push_back(call);
}

static void GAUGE_CALL query(ELEMENT_HEADER *head) { record("element_list_query", head); }
static void GAUGE_CALL install(ELEMENT_HEADER *head, MODULE_HANDLE module) {
    record("element_list_install", head, module);
    reinterpret_cast<ELEMENT_STATIC_IMAGE *>(head)->image = &the_recorder.background_image;
}
static void GAUGE_CALL initialize(ELEMENT_HEADER *head) { record("element_list_initialize", head); }
static void GAUGE_CALL update(ELEMENT_HEADER *head) {
    record("element_list_update", head);
    if (the_recorder.on_element_list_update) the_recorder.on_element_list_update();
}
static void GAUGE_CALL generate(ELEMENT_HEADER *head, UINT32 phase) {
    record("element_list_generate", head, nullptr, phase);
}
static void GAUGE_CALL plot(ELEMENT_HEADER *head) { record("element_list_plot", head); }
static void GAUGE_CALL kill(ELEMENT_HEADER *head) { record("element_list_kill", head); }
static void GAUGE_CALL mouse_install(MOUSERECT *rects, GAUGEHDR *gauge, PIXSIZE *size) {
    record("mouse_list_install", rects, gauge);
    the_recorder.calls.back().third = size;
}
static void GAUGE_CALL mouse_register(MOUSERECT *rects, GAUGEHDR *gauge) { record("mouse_list_register", rects, gauge); }
static void GAUGE_CALL mouse_unregister(MOUSERECT *rects, GAUGEHDR *gauge) {
    record("mouse_list_unregister", rects, gauge);
}
static SINT32 GAUGE_CALL key_event(UINT32 id, UINT32 value) {
    record("trigger_key_event", nullptr, nullptr, id);
    // The event's value travels in the pointer field because value already holds the id; a value
    // of 0 therefore reads back as a null second. It is set before the hook runs, while back() is
    // still this call.
    the_recorder.calls.back().second = reinterpret_cast<const void *>(static_cast<uintptr_t>(value));
    if (the_recorder.on_key_event) the_recorder.on_key_event(id);
    return 0;
}
static SINT32 GAUGE_CALL register_var(void *var, UINT32 type, const char *name) {
    record("register_var_by_name", var, nullptr, type, name);
    the_recorder.registry[name] = var;
    return 1;
}
static SINT32 GAUGE_CALL initialize_var(MODULE_VAR *var, const char *name) {
    record("initialize_var_by_name", var, nullptr, 0, name);
    auto found = the_recorder.registry.find(name);
    // An unknown name writes null instead of leaving the old pointer, so a second initialize drops
    // a binding whose name has gone. The result is 1 either way.
    var->var_ptr = found == the_recorder.registry.end() ? nullptr : found->second;
    return 1;
}
static void GAUGE_CALL lookup(MODULE_VAR *var) {
    record("lookup_var", var, nullptr, var->id);
    // Any other id keeps the var_value it had.
    if (var->id == 10) var->var_value = the_recorder.host_variable_10;
}
static SINT32 GAUGE_CALL unregister_var(const char *name) {
    record("unregister_var_by_name", nullptr, nullptr, 0, name);
    the_recorder.registry.erase(name);
    return 1;
}

static PANELS table = {query,         install,        initialize,       update,         generate,
                       plot,          kill,           mouse_install,    mouse_register, mouse_unregister,
                       key_event,     register_var,   initialize_var,   lookup,         unregister_var};

PANELS *reset_recording_panels() {
    // Assigning a fresh recorder also drops the registry and both hooks, so a lambda that captured
    // an earlier test's locals cannot run in a later one.
    the_recorder = RecordingPanels{};
    return &table;
}

std::vector<std::string> RecordingPanels::services() const {
    std::vector<std::string> names;
    for (const PanelCall &call : calls) names.push_back(call.service);
    return names;
}

std::vector<PanelCall> RecordingPanels::calls_of(const std::string &service) const {
    // The result holds copies, which stay valid after a test clears calls.
    std::vector<PanelCall> found;
    for (const PanelCall &call : calls)
        if (call.service == service) found.push_back(call);
    return found;
}

std::vector<UINT32> RecordingPanels::key_events() const {
    std::vector<UINT32> ids;
    for (const PanelCall &call : calls_of("trigger_key_event")) ids.push_back(call.value);
    return ids;
}
