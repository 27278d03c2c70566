// A push source whose pin cannot be allocated is not made: its creation
// function answers E_OUTOFMEMORY and frees the filter, for both sources.
#include <gtest/gtest.h>

#include "filters/pushsource/PushSource.h"
#include "platform/com/ComPtr.h"
#include "tests/filters/ScriptedExchange.h"

using qn::com::ComPtr;

namespace {

struct Source {
    const char* name;
    CUnknown* (*create)(IUnknown*, HRESULT*, const qn::filters::ExchangeTable&);
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

class PushSourceCreation : public ::testing::TestWithParam<Source> {};

TEST_P(PushSourceCreation, AFailedPinAllocationGivesOutOfMemoryAndNoObject) {
    const long before = qn::com::ModuleObjectCount();
    qn::filters::FailPushPinAllocations(1);
    HRESULT hr = S_OK;
    EXPECT_EQ(GetParam().create(nullptr, &hr, qn::filters::test::ScriptedExchange()), nullptr);
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(qn::com::ModuleObjectCount(), before);  // filter and pin are gone

    // The fault is used up: the next one is made whole, with its pin "Out".
    hr = E_FAIL;
    CUnknown* made = GetParam().create(nullptr, &hr, qn::filters::test::ScriptedExchange());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(hr, S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
    ComPtr<IPin> pin;
    EXPECT_EQ(filter->FindPin(L"Out", pin.Put()), S_OK);
    pin.Reset();
    filter.Reset();
    EXPECT_EQ(qn::com::ModuleObjectCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Sources, PushSourceCreation,
                         ::testing::Values(Source{"Video", &CVideoPushSource::CreateInstance},
                                           Source{"Audio", &CAudioPushSource::CreateInstance}),
                         [](const ::testing::TestParamInfo<Source>& info) { return std::string(info.param.name); });

}  // namespace
