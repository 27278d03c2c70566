// A module that serves the toy renderer by class id: its graph base classes
// are the module's own copy, and only interfaces cross to the test.
#include "platform/com/ModuleEntry.h"
#include "tests/platform/graph/ToyFilters.h"

namespace {

const qn::com::FactoryEntry kFactories[] = {
    {L"Toy Renderer", &qn::graph::test::CLSID_ToyRenderer, &qn::graph::test::ToyRenderer::CreateInstance, nullptr},
};

}  // namespace

QN_COM_MODULE(kFactories);
