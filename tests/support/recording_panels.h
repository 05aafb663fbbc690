#pragma once
// A stand-in for the panel services table that records every call a gauge makes, in order, and
// answers the named-variable services from a small scripted registry.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gauge_frame/host_records.h"

struct PanelCall {
    std::string service;
    const void *first = nullptr;   // head, rectangles, variable record or registered address
    const void *second = nullptr;  // module handle or gauge header
    const void *third = nullptr;   // size passed to mouse_list_install
    UINT32 value = 0;              // phase, event id, type code
    std::string name;              // name of a named-variable service
};

struct RecordingPanels {
    std::vector<PanelCall> calls;
    IMAGE background_image{0, {60, 78}, 60, nullptr};  // what element_list_install "builds"
    FLOAT64 host_variable_10 = 0.0;                    // answered by lookup_var for id 10
    std::map<std::string, void *> registry;            // name -> registered address
    std::function<void(UINT32)> on_key_event;          // runs inside trigger_key_event, if set
    std::function<void()> on_element_list_update;      // runs inside element_list_update, if set

    std::vector<std::string> services() const;         // the services called, in order
    std::vector<PanelCall> calls_of(const std::string &service) const;
    std::vector<UINT32> key_events() const;
};

// Clears the recorder and returns the table to put into a module's ImportTable.
PANELS *reset_recording_panels();
RecordingPanels &recorder();
