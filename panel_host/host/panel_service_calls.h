#pragma once
// What each panel service does on the bench's panel, and the trace line it leaves: the handler that
// the PANELS table hands every call to (panel_services.cpp). It acts on the panel's gauges and its
// shared state (host variables, registry, key events), and it knows which gauge's routine or mouse
// function is running, the one every call is traced for. What it finds wrong during a call is kept
// as that call's fault, which the panel raises once the gauge's call has returned.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gauge_frame/host_records.h"
#include "panel_host/host/host_variables.h"
#include "panel_host/host/key_event_log.h"
#include "panel_host/host/panel_services.h"
#include "panel_host/host/placed_gauge.h"
#include "panel_host/host/registry.h"

class PanelServiceCalls : public PanelServiceHandler {
public:
    // The panel's gauges and shared state, held by reference; every trace line goes to `trace`.
    PanelServiceCalls(const std::vector<std::unique_ptr<PlacedGauge>> &gauges, HostVariables &variables,
                      NamedVariableRegistry &registry, KeyEventLog &key_events,
                      const std::function<void(const std::string &)> &trace);

    // Makes `gauge` (null: none) the one whose call is running; returns the one that was.
    PlacedGauge *enter(PlacedGauge *gauge);
    // The first fault found since the last take, and none left.
    std::string take_fault();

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
    const std::vector<std::unique_ptr<PlacedGauge>> &gauges_;
    HostVariables &variables_;
    NamedVariableRegistry &registry_;
    KeyEventLog &key_events_;
    const std::function<void(const std::string &)> &trace_;
    PlacedGauge *current_ = nullptr;  // the gauge whose routine or mouse function is running
    std::string pending_fault_;       // what a service found wrong during the current call
    IMAGE empty_image_{};             // given to an element whose bitmap could not be read

    void fault(const std::string &what);
    void emit_call(const std::string &service_and_args);  // a trace line for the current gauge
    std::string current_name() const;                     // the current gauge's name, or ""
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
