// The bench's stand-in flags.
#include "panel_host/host/stand_in_publishers.h"

#include "panel_host/text/bench_error.h"

// Keeps each flag in a heap cell of its own, so the address given to the registry stays put while
// flags_ grows. Publishing again reuses the cell, so records already bound to it see the new value
// at once. Registry and trace are borrowed and must outlive this object.
StandInPublishers::StandInPublishers(NamedVariableRegistry &registry,
                                     const std::function<void(const std::string &)> &trace)
    : registry_(registry), trace_(trace) {}

void StandInPublishers::publish(const std::string &name, SINT32 value) {
    auto &storage = flags_[name];
    if (!storage) storage = std::make_unique<SINT32>();
    *storage = value;
    registry_.register_name(name, storage.get(), VAR_TYPE_SINT32, "bench");
    if (trace_) trace_("-- bench publishes \"" + name + "\" = " + std::to_string(value));
}

void StandInPublishers::withdraw(const std::string &name) {
    const Registration *registration = registry_.find(name);
    // A gauge may have registered the same name since, and its registration must not be withdrawn
    // here.
    if (registration == nullptr || registration->publisher != "bench")
        throw BenchError("the bench publishes no stand-in flag \"" + name + "\"");
    registry_.unregister_name(name);
    if (trace_) trace_("-- bench withdraws \"" + name + "\"");
}
