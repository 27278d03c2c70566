// What the test filter modules share: the text of a call as their journals
// write it down, and the creation function of their factory tables.
#pragma once

#include <sstream>
#include <string>

#include "platform/com/ObjectBase.h"

namespace qn::graphs::test {

// "Name 1 2 3": the name and each value after a blank.
template <class... Values>
std::string Call(const char* name, Values... values) {
    std::ostringstream text;
    text << name;
    ((text << ' ' << values), ...);
    return text.str();
}

// A new object of a class made as `Object(HRESULT*)`; no aggregation, and an
// object whose construction reports a failure is deleted.
template <class Object>
CUnknown* MakeTestObject(IUnknown* outer, HRESULT* result) {
    if (outer != nullptr) {
        *result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    *result = S_OK;
    auto* object = new Object(result);
    if (FAILED(*result)) {
        delete object;
        return nullptr;
    }
    return object;
}

}  // namespace qn::graphs::test
