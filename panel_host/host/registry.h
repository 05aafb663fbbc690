#pragma once
// The host's named-variable registry: publishers register the address of a variable under a name,
// other gauges bind a MODULE_VAR to that name and get the address.
//
// The rules the bench keeps:
// - Names are matched exactly (case and every character).
// - A second register of a name replaces its address and type code: the newest wins. Records bound
//   earlier keep the address they were given until they are bound again or the name goes.
// - Binding a name that nobody has registered sets the record's variable pointer to null.
// - Unregistering a name removes it, whoever registered it, and clears the variable pointer of
//   every record the registry bound to that name, so that no store through a binding can reach a
//   publisher's variable after its kill (the storage may leave with the publisher's module).
// - When a module is unloaded the registry withdraws what it registered (clearing as above) and
//   forgets the records it bound, which leave with it and must not be written again. It also clears
//   every record bound to an address that module registered, also under a name that another
//   publisher has registered since: the address leaves with the module's image, whether or not the
//   module unregistered it at its kill.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gauge_frame/host_records.h"

struct Registration {
    void *address = nullptr;
    UINT32 type_code = 0;
    std::string publisher;  // the gauge (or "bench") that registered it
};

class NamedVariableRegistry {
public:
    void register_name(const std::string &name, void *address, UINT32 type_code, const std::string &publisher);

    // Sets record->var_ptr to the address registered under `name`, or null, and remembers the record
    // as bound to that name (forgetting any earlier binding of the same record). Returns the
    // registration it bound, or null.
    const Registration *bind(MODULE_VAR *record, const std::string &name, const std::string &binder);

    // Removes `name` and clears every record bound to it. Returns false when it was not registered.
    bool unregister_name(const std::string &name);

    // A module is leaving: withdraw its names, forget its bound records, clear every record bound to
    // what it registered.
    void forget_module(const std::string &gauge);

    const Registration *find(const std::string &name) const;

    // The registration that last stood under `name`, also after it was withdrawn, for as long as its
    // publisher's module is loaded: where its variable still lives.
    const Registration *last_known(const std::string &name) const;

    // Records bound to `name` right now.
    std::vector<MODULE_VAR *> records_bound_to(const std::string &name) const;

    // The names `publisher` has registered, in name order.
    std::vector<std::string> names_registered_by(const std::string &publisher) const;
    // The gauges whose last bind of `name` found nobody registered under it.
    std::vector<std::string> unbound_binders(const std::string &name) const;

private:
    struct Binding {
        MODULE_VAR *record;
        std::string name;
        std::string binder;
        std::string publisher;  // who had registered the address the record was given
    };
    std::map<std::string, Registration> names_;
    std::map<std::string, Registration> last_known_;
    std::vector<Binding> bindings_;
    std::vector<std::pair<std::string, std::string>> misses_;  // (name, binder) of binds that found nobody

    void clear_bindings_of(const std::string &name);
};
