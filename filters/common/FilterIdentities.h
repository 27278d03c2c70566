// Who the kit's four filters are: friendly name, class id, private interface
// and the record that registration writes for each, and the factory-table
// entry a module serves it by.
//
// Every filter registers with MERIT_DO_NOT_USE: automatic graph building never
// picks one, the SDK adds them by class id. The renderers register no pin
// (their input exists only at run time); each push source registers one output.
#pragma once

#include "platform/com/ClassFactory.h"

namespace qn::filters {

struct FilterIdentity {
    const wchar_t* name;
    const CLSID* clsid;
    const IID* privateInterface;
    const com::FilterSetup* setup;
};

extern const FilterIdentity kVideoRendererIdentity;
extern const FilterIdentity kAudioRendererIdentity;
extern const FilterIdentity kVideoPushSourceIdentity;
extern const FilterIdentity kAudioPushSourceIdentity;

// The entry of a module's factory table for the filter, made by `create`.
inline com::FactoryEntry FactoryEntryFor(const FilterIdentity& filter, com::CreateFunction create) {
    return com::FactoryEntry{filter.name, filter.clsid, create, filter.setup};
}

}  // namespace qn::filters
