/*
 * Fills the default table by expanding the export list into one assignment for each name.
 */
#include "demos/common/KitCalls.h"

namespace qn::demo {

const KitCalls& LibraryKitCalls() {
    // Built on the first call and shared by all callers; C++ makes this initialization
    // thread-safe.
    static const KitCalls table = [] {
        KitCalls t;
#define QN_KIT_CALL_LIBRARY(name) t.name = &::name;
        QN_KIT_CALLS(QN_KIT_CALL_LIBRARY)
#undef QN_KIT_CALL_LIBRARY
        return t;
    }();
    return table;
}

}  // namespace qn::demo
