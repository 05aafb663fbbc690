#pragma once
// The PANELS table the bench writes into every gauge's ImportTable. The services take no context
// argument, so the table forwards every call to the one handler that serves the panel (the bench
// holds one panel at a time).
#include "gauge_frame/host_records.h"

class PanelServiceHandler {
public:
    virtual ~PanelServiceHandler() = default;
    virtual void element_list_query(ELEMENT_HEADER *head) = 0;
    virtual void element_list_install(ELEMENT_HEADER *head, MODULE_HANDLE module) = 0;
    virtual void element_list_initialize(ELEMENT_HEADER *head) = 0;
    virtual void element_list_update(ELEMENT_HEADER *head) = 0;
    virtual void element_list_generate(ELEMENT_HEADER *head, UINT32 phase) = 0;
    virtual void element_list_plot(ELEMENT_HEADER *head) = 0;
    virtual void element_list_kill(ELEMENT_HEADER *head) = 0;
    virtual void mouse_list_install(MOUSERECT *rects, GAUGEHDR *gauge, PIXSIZE *size) = 0;
    virtual void mouse_list_register(MOUSERECT *rects, GAUGEHDR *gauge) = 0;
    virtual void mouse_list_unregister(MOUSERECT *rects, GAUGEHDR *gauge) = 0;
    virtual SINT32 trigger_key_event(UINT32 event_id, UINT32 value) = 0;
    virtual SINT32 register_var_by_name(void *var, UINT32 type_code, const char *name) = 0;
    virtual SINT32 initialize_var_by_name(MODULE_VAR *var, const char *name) = 0;
    virtual void lookup_var(MODULE_VAR *var) = 0;
    virtual SINT32 unregister_var_by_name(const char *name) = 0;
};

// Makes `handler` the one that serves every call through the table (null: none) and returns the
// table. A call while no handler serves is ignored.
PANELS *serve_panel_services(PanelServiceHandler *handler);
