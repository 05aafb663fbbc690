#pragma once
// The flags the bench publishes itself, in place of a gauge outside the panel: each a 32-bit
// integer of the bench's own, registered under its name with the publisher "bench".
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "gauge_frame/host_records.h"
#include "panel_host/host/registry.h"

class StandInPublishers {
public:
    // Each stand-in is registered in `registry`; a line for each publish and withdraw goes to `trace`.
    StandInPublishers(NamedVariableRegistry &registry, const std::function<void(const std::string &)> &trace);

    // Registers the bench's flag under `name` (made the first time) holding `value`.
    void publish(const std::string &name, SINT32 value);
    // Unregisters it; throws BenchError when `name` is not the bench's. Its storage stays, so that
    // a gauge's record still bound to it reads the last value.
    void withdraw(const std::string &name);

private:
    NamedVariableRegistry &registry_;
    const std::function<void(const std::string &)> &trace_;
    std::map<std::string, std::unique_ptr<SINT32>> flags_;
};
