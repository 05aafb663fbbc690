// The PANELS table: one function per service, in the host's calling convention, each handing the
// call to the handler that serves the panel.
#include "panel_host/host/panel_services.h"

namespace {

// Lets the table's plain function pointers reach an object. Each function passes its arguments on
// unchanged to the handler in `serving`, the one piece of state they share, which
// serve_panel_services sets. The table itself stays the same, so a new handler also takes over
// calls made through pointers given out earlier.
PanelServiceHandler *serving = nullptr;

void GAUGE_CALL query(ELEMENT_HEADER *head) {
    if (serving) serving->element_list_query(head);
}
void GAUGE_CALL install(ELEMENT_HEADER *head, MODULE_HANDLE module) {
    if (serving) serving->element_list_install(head, module);
}
void GAUGE_CALL initialize(ELEMENT_HEADER *head) {
    if (serving) serving->element_list_initialize(head);
}
void GAUGE_CALL update(ELEMENT_HEADER *head) {
    if (serving) serving->element_list_update(head);
}
void GAUGE_CALL generate(ELEMENT_HEADER *head, UINT32 phase) {
    if (serving) serving->element_list_generate(head, phase);
}
void GAUGE_CALL plot(ELEMENT_HEADER *head) {
    if (serving) serving->element_list_plot(head);
}
void GAUGE_CALL kill(ELEMENT_HEADER *head) {
    if (serving) serving->element_list_kill(head);
}
void GAUGE_CALL mouse_install(MOUSERECT *rects, GAUGEHDR *gauge, PIXSIZE *size) {
    if (serving) serving->mouse_list_install(rects, gauge, size);
}
void GAUGE_CALL mouse_register(MOUSERECT *rects, GAUGEHDR *gauge) {
    if (serving) serving->mouse_list_register(rects, gauge);
}
void GAUGE_CALL mouse_unregister(MOUSERECT *rects, GAUGEHDR *gauge) {
    if (serving) serving->mouse_list_unregister(rects, gauge);
}
// With no handler the caller is still owed a result, so this and the other SINT32 services answer
// 0.
SINT32 GAUGE_CALL key_event(UINT32 event_id, UINT32 value) {
    return serving ? serving->trigger_key_event(event_id, value) : 0;
}
SINT32 GAUGE_CALL register_var(void *var, UINT32 type_code, const char *name) {
    return serving ? serving->register_var_by_name(var, type_code, name) : 0;
}
SINT32 GAUGE_CALL initialize_var(MODULE_VAR *var, const char *name) {
    return serving ? serving->initialize_var_by_name(var, name) : 0;
}
void GAUGE_CALL lookup(MODULE_VAR *var) {
    if (serving) serving->lookup_var(var);
}
SINT32 GAUGE_CALL unregister_var(const char *name) { return serving ? serving->unregister_var_by_name(name) : 0; }

// Entries match the members of PANELS by position. query, initialize, update, plot and kill share
// one signature, so swapping two of them would still compile and misroute the calls.
PANELS table = {query,          install,          initialize,  update,       generate,
                plot,           kill,             mouse_install, mouse_register, mouse_unregister,
                key_event,      register_var,     initialize_var, lookup,      unregister_var};

}  // namespace

// The handler is borrowed: pass null or another one before it is destroyed, or the next call goes
// through a dangling pointer.
PANELS *serve_panel_services(PanelServiceHandler *handler) {
    serving = handler;
    return &table;
}

