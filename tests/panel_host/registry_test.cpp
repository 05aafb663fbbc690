// The named-variable registry: what a bind gives, and that an unregistered name leaves no binding
// through which a store could reach the publisher's variable.
#include <gtest/gtest.h>

#include "panel_host/host/registry.h"

namespace {

// Checks how the registry ties names to the addresses of published variables and to the records
// that modules bind to them. A successful bind writes the address into the record and remembers
// the record, so that withdrawing the name or unloading a module can clear it later. These
// variables stand in for the publishers' memory, and only their addresses matter. Several tests
// put a new pointer into a record that the registry should have let go, then remove the name: if
// the pointer survives, the registry no longer writes there.
struct Publishers {
    SINT32 nav_on = 0, other_nav_on = 0, batt1_on = 0;
};

TEST(Registry, BindGivesTheRegisteredAddressOrNullForNamesMatchedExactly) {
    NamedVariableRegistry registry;
    Publishers p;
    registry.register_name("nav_on", &p.nav_on, 19, "lumatog");
    struct Case {
        const char *name;
        void *wanted;
    } cases[] = {
        {"nav_on", &p.nav_on},
        {"NAV_ON", nullptr},
        {"nav_on ", nullptr},
        {"nav", nullptr},
        {"nav_on_", nullptr},
        {"", nullptr},
    };
    // The rows differ from the registered name in case, by a trailing space, by being shorter or
    // longer, or by being empty. None may match, and a failed bind has to store null in the
    // record.
    for (const Case &c : cases) {
        MODULE_VAR record{};
        record.var_ptr = &p.batt1_on;  // a stale pointer that a failed bind must not leave behind
        registry.bind(&record, c.name, "ombrix");
        EXPECT_EQ(record.var_ptr, c.wanted) << "bind of \"" << c.name << "\" gave " << record.var_ptr;
    }
}

TEST(Registry, TheNewestRegistrationOfANameWinsForLaterBinds) {
    NamedVariableRegistry registry;
    Publishers p;
    MODULE_VAR early{}, late{};
    registry.register_name("nav_on", &p.nav_on, 19, "lumatog");
    registry.bind(&early, "nav_on", "ombrix");
    // The second registration replaces what find gives but does not touch existing records, so
    // from here two records bound to one name hold different addresses.
    registry.register_name("nav_on", &p.other_nav_on, 7, "second");
    registry.bind(&late, "nav_on", "ombrix");
    EXPECT_EQ(late.var_ptr, &p.other_nav_on) << "a bind after the second register";
    EXPECT_EQ(registry.find("nav_on")->type_code, 7u) << "type code of the newest registration";
    EXPECT_EQ(early.var_ptr, &p.nav_on) << "a record bound before keeps what it was given";
}

TEST(Registry, UnregisterClearsEveryRecordBoundToTheNameAndNoOther) {
    NamedVariableRegistry registry;
    Publishers p;
    registry.register_name("nav_on", &p.nav_on, 19, "lumatog");
    registry.register_name("batt1_on", &p.batt1_on, 19, "bench");
    MODULE_VAR first{}, second{}, other{};
    registry.bind(&first, "nav_on", "ombrix");
    // A second record from another module, so that clearing just the first or the latest binding
    // of a name would be caught.
    registry.bind(&second, "nav_on", "another_master");
    registry.bind(&other, "batt1_on", "ombrix");

    EXPECT_TRUE(registry.unregister_name("nav_on"));
    EXPECT_EQ(first.var_ptr, nullptr) << "first record bound to nav_on still points at " << first.var_ptr;
    EXPECT_EQ(second.var_ptr, nullptr) << "second record bound to nav_on still points at " << second.var_ptr;
    EXPECT_EQ(other.var_ptr, &p.batt1_on) << "a record bound to another name was touched";

    MODULE_VAR after{};
    registry.bind(&after, "nav_on", "ombrix");
    EXPECT_EQ(after.var_ptr, nullptr) << "a bind after the unregister";
    // The result tells whether the name was registered, so removing it twice is harmless and gives
    // false.
    EXPECT_FALSE(registry.unregister_name("nav_on")) << "a second unregister of the same name";
}

TEST(Registry, ARecordBoundAgainToAnotherNameIsNotClearedByTheOldName) {
    NamedVariableRegistry registry;
    Publishers p;
    registry.register_name("nav_on", &p.nav_on, 19, "lumatog");
    registry.register_name("batt1_on", &p.batt1_on, 19, "bench");
    MODULE_VAR record{};
    registry.bind(&record, "nav_on", "ombrix");
    // The new bind has to take the record off the list kept for nav_on. Otherwise the unregister
    // below would clear a pointer that now belongs to batt1_on.
    registry.bind(&record, "batt1_on", "ombrix");
    registry.unregister_name("nav_on");
    EXPECT_EQ(record.var_ptr, &p.batt1_on) << "unregistering the name it was bound to before";
}

TEST(Registry, ARecordThatBindsAnUnknownNameIsNotClearedLaterByThatName) {
    NamedVariableRegistry registry;
    Publishers p;
    MODULE_VAR record{};
    registry.bind(&record, "nav_on", "ombrix");  // nobody has registered it: null, nothing bound
    record.var_ptr = &p.batt1_on;                // the module reuses its record
    registry.register_name("nav_on", &p.nav_on, 19, "lumatog");
    // Had the failed bind been remembered, this would store null over the pointer that the module
    // has since put there.
    registry.unregister_name("nav_on");
    EXPECT_EQ(record.var_ptr, &p.batt1_on) << "the registry wrote into a record it never bound";
}

TEST(Registry, AnUnloadedModuleIsForgottenOnBothSides) {
    NamedVariableRegistry registry;
    Publishers p;
    registry.register_name("nav_on", &p.nav_on, 19, "lumatog");
    MODULE_VAR masters_record{};
    registry.bind(&masters_record, "nav_on", "ombrix");

    // The master leaves: its record is gone with its module and must never be written again.
    registry.forget_module("ombrix");
    // A non-null pointer is put in after the module is forgotten, so a write by the registry would
    // show. In a real unload that write would go to memory no longer mapped.
    masters_record.var_ptr = &p.other_nav_on;
    registry.unregister_name("nav_on");
    EXPECT_EQ(masters_record.var_ptr, &p.other_nav_on) << "the registry wrote into an unloaded module's record";

    // A publisher that leaves without unregistering: its name goes, and so does every binding.
    registry.register_name("batt1_on", &p.batt1_on, 19, "stray");
    // The same module name binds again after being forgotten; forgetting drops its old records and
    // does not bar new ones.
    MODULE_VAR record{};
    registry.bind(&record, "batt1_on", "ombrix");
    registry.forget_module("stray");
    EXPECT_EQ(record.var_ptr, nullptr) << "a binding to an unloaded publisher's variable";
    EXPECT_EQ(registry.find("batt1_on"), nullptr);
    // Unlike a withdrawn name, whose variable still exists in a loaded module, this address went
    // with its module and must not be handed out.
    EXPECT_EQ(registry.last_known("batt1_on"), nullptr) << "the unloaded publisher's address is still offered";
}

TEST(Registry, APublisherThatLeavesTakesEveryBindingToItsAddressAlsoUnderANameRegisteredAgain) {
    NamedVariableRegistry registry;
    Publishers p;
    MODULE_VAR early{}, late{}, other{};
    registry.register_name("nav_on", &p.nav_on, 19, "first");
    registry.register_name("batt1_on", &p.batt1_on, 19, "bench");
    registry.bind(&early, "nav_on", "ombrix");
    registry.bind(&other, "batt1_on", "ombrix");
    registry.register_name("nav_on", &p.other_nav_on, 19, "second");
    // One name now has records bound to two publishers: early holds the first's address and late
    // the second's.
    registry.bind(&late, "nav_on", "another_master");

    // The first publisher's module goes without unregistering: the name is the second's now.
    registry.forget_module("first");
    // The name now belongs to the second publisher, so a search by current owner would miss this
    // record. The binding has to be traced to the publisher whose address it was given.
    EXPECT_EQ(early.var_ptr, nullptr) << "a record still bound into the unloaded publisher's image";
    EXPECT_EQ(late.var_ptr, &p.other_nav_on) << "a record bound to the second publisher was touched";
    EXPECT_EQ(other.var_ptr, &p.batt1_on) << "a record bound to another name was touched";
    ASSERT_NE(registry.find("nav_on"), nullptr);
    // Forgetting the first publisher must not take the name away from the second.
    EXPECT_EQ(registry.find("nav_on")->publisher, "second");

    // The cleared record is forgotten too: the module may reuse it, and the registry must not
    // write into it when the name goes.
    early.var_ptr = &p.batt1_on;
    // Late is still bound and must be cleared here, while early was let go together with its
    // publisher and must keep its new pointer.
    registry.unregister_name("nav_on");
    EXPECT_EQ(early.var_ptr, &p.batt1_on) << "the registry wrote into a record it no longer binds";
    EXPECT_EQ(late.var_ptr, nullptr);
}

TEST(Registry, AWithdrawnNameIsStillKnownWhereItsVariableLives) {
    NamedVariableRegistry registry;
    Publishers p;
    registry.register_name("nav_on", &p.nav_on, 19, "lumatog");
    registry.unregister_name("nav_on");
    // Fatal, because the entry is dereferenced next. Withdrawing a name ends lookups through find
    // but keeps the last address, since the publisher's module has not been forgotten.
    ASSERT_NE(registry.last_known("nav_on"), nullptr);
    EXPECT_EQ(registry.last_known("nav_on")->address, &p.nav_on);
    EXPECT_EQ(registry.find("nav_on"), nullptr);
}

}  // namespace
