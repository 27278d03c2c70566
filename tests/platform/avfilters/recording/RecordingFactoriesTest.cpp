// The writers' class factory entries: each class id makes its writer with
// the interfaces a recording graph asks it for, and no aggregation.
#include <gtest/gtest.h>

#include "platform/avfilters/recording/RecordingFactories.h"
#include "platform/avfilters/recording/RecordingInterfaces.h"
#include "platform/com/ComPtr.h"

namespace qn::rec::test {
namespace {

// The ids of one writer class: its class id, the interfaces its filter must hand out and those it
// must refuse.
struct ClassCase {
    const CLSID* clsid;
    std::vector<const IID*> answers;
    std::vector<const IID*> refuses;
};

TEST(RecordingFactoriesTest, EveryClassMakesItsWriter) {
    const ClassCase cases[] = {
        {&CLSID_AviMux, {&IID_IConfigAviMux}, {&IID_IFileSinkFilter}},
        {&CLSID_FileWriter, {&IID_IFileSinkFilter}, {&IID_IConfigAviMux}},
        {&CLSID_MainConceptMpegEncoder, {&IID_IFileSinkFilter}, {&IID_ISpecifyPropertyPages}},
        {&CLSID_HonestTechMpegEncoder, {&IID_IFileSinkFilter}, {&IID_ISpecifyPropertyPages}},
        {&CLSID_AsfWriter, {&IID_IFileSinkFilter, &IID_IConfigAsfWriter}, {&IID_ISpecifyPropertyPages}},
    };
    // A module's table, as the module lists them.
    const com::FactoryEntry table[] = {QN_RECORDING_FACTORY_ENTRIES};
    const std::size_t count = std::size(table);
    // The table and the cases must match in length, so a writer added to the table without a case
    // of its own fails here.
    ASSERT_EQ(count, std::size(cases));
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(com::GuidToUtf8(*c.clsid));
        const com::FactoryEntry* entry = com::FindFactoryEntry(table, count, *c.clsid);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->filter, nullptr);
        HRESULT hr = E_FAIL;
        CUnknown* object = entry->create(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_NE(object, nullptr);
        com::ComPtr<IBaseFilter> filter;
        // A new object starts with no reference. The one taken by this query keeps it alive, and
        // the ComPtr's release at the end of the round destroys it.
        ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
        CLSID clsid{};
        EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, *c.clsid);
        for (const IID* iid : c.answers) {
            com::ComPtr<IUnknown> itf;
            EXPECT_EQ(filter->QueryInterface(*iid, itf.PutVoid()), S_OK) << com::GuidToUtf8(*iid);
        }
        for (const IID* iid : c.refuses) {
            com::ComPtr<IUnknown> itf;
            EXPECT_EQ(filter->QueryInterface(*iid, itf.PutVoid()), E_NOINTERFACE) << com::GuidToUtf8(*iid);
        }
        // Any non-null outer object asks for aggregation, so the filter just made will do. hr
        // still holds S_OK from the first create, so the check below also shows that the refused
        // call wrote its own result.
        IUnknown* outer = filter.Get();
        EXPECT_EQ(entry->create(outer, &hr), nullptr);
        EXPECT_EQ(hr, CLASS_E_NOAGGREGATION);
    }
}

}  // namespace
}  // namespace qn::rec::test
