// The named-variable registry and its guarantee that an unregistered name leaves no binding behind.
#include "panel_host/host/registry.h"

#include <algorithm>

// Links publishers' variables to other gauges' records and undoes the link when either side goes.
// Registering fills names_ and last_known_; bind resolves a record through find and files the
// outcome under bindings_ or misses_; unregister_name and forget_module take entries out again.
// Records are raw pointers written through later, so each must stay valid while its binding is
// listed.
void NamedVariableRegistry::register_name(const std::string &name, void *address, UINT32 type_code,
                                          const std::string &publisher) {
    names_[name] = Registration{address, type_code, publisher};
    last_known_[name] = names_[name];
}

const Registration *NamedVariableRegistry::bind(MODULE_VAR *record, const std::string &name,
                                                const std::string &binder) {
    // A record has at most one binding: a leftover under its old name would null the pointer when
    // that name goes, though the record is now bound to another.
    bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(),
                                   [record](const Binding &b) { return b.record == record; }),
                    bindings_.end());
    const Registration *registration = find(name);
    record->var_ptr = registration != nullptr ? registration->address : nullptr;
    const std::pair<std::string, std::string> miss{name, binder};
    // Removing the pair first keeps repeated failed binds to one entry and lets a successful bind
    // erase an earlier miss.
    misses_.erase(std::remove(misses_.begin(), misses_.end(), miss), misses_.end());
    if (registration != nullptr) bindings_.push_back(Binding{record, name, binder, registration->publisher});
    else misses_.push_back(miss);
    return registration;
}

void NamedVariableRegistry::clear_bindings_of(const std::string &name) {
    for (const Binding &b : bindings_)
        if (b.name == name) b.record->var_ptr = nullptr;
    bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(), [&name](const Binding &b) { return b.name == name; }),
                    bindings_.end());
}

bool NamedVariableRegistry::unregister_name(const std::string &name) {
    clear_bindings_of(name);
    return names_.erase(name) != 0;
}

void NamedVariableRegistry::forget_module(const std::string &gauge) {
    misses_.erase(std::remove_if(misses_.begin(), misses_.end(), [&gauge](const auto &m) { return m.second == gauge; }),
                  misses_.end());
    // The module's own records go first, so the loop below does not write into them.
    bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(),
                                   [&gauge](const Binding &b) { return b.binder == gauge; }),
                    bindings_.end());
    // A name registered again by another publisher keeps the records bound before to this module's
    // address: cleared here, as its image is about to go.
    for (const Binding &b : bindings_)
        if (b.publisher == gauge) b.record->var_ptr = nullptr;
    bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(),
                                   [&gauge](const Binding &b) { return b.publisher == gauge; }),
                    bindings_.end());
    // Names are collected first because unregister_name erases from names_, which would invalidate
    // the iterator of a loop over it.
    std::vector<std::string> withdrawn;
    for (const auto &[name, registration] : names_)
        if (registration.publisher == gauge) withdrawn.push_back(name);
    // This clears by name alone: if A registered X, a record was bound, and B then registered X,
    // forgetting B also nulls that record, though it points at A's variable.
    for (const std::string &name : withdrawn) unregister_name(name);
    // unregister_name leaves last_known_ alone, so names this module withdrew earlier may still be
    // here.
    for (auto it = last_known_.begin(); it != last_known_.end();)
        it = it->second.publisher == gauge ? last_known_.erase(it) : std::next(it);
}

// The result points into the map's own entry: it dangles once the name is erased, and registering
// the name again changes what it shows.
const Registration *NamedVariableRegistry::find(const std::string &name) const {
    auto found = names_.find(name);
    return found == names_.end() ? nullptr : &found->second;
}

const Registration *NamedVariableRegistry::last_known(const std::string &name) const {
    auto found = last_known_.find(name);
    return found == last_known_.end() ? nullptr : &found->second;
}

std::vector<MODULE_VAR *> NamedVariableRegistry::records_bound_to(const std::string &name) const {
    std::vector<MODULE_VAR *> records;
    for (const Binding &b : bindings_)
        if (b.name == name) records.push_back(b.record);
    return records;
}

std::vector<std::string> NamedVariableRegistry::names_registered_by(const std::string &publisher) const {
    std::vector<std::string> names;
    for (const auto &[name, registration] : names_)
        if (registration.publisher == publisher) names.push_back(name);
    return names;
}

// Unregistering adds no miss, so a gauge whose binding was cleared that way is not listed until a
// later bind fails.
std::vector<std::string> NamedVariableRegistry::unbound_binders(const std::string &name) const {
    std::vector<std::string> binders;
    for (const auto &[missed, binder] : misses_)
        if (missed == name) binders.push_back(binder);
    return binders;
}
