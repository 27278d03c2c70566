// A filter whose pins the test writes down: each with its direction, name,
// id, media types, and whether listing its types fails. Output pins offer
// their types and deliver nothing; input pins accept their own types (any
// type when they have none). With a page count the filter also tells its
// property pages.
#pragma once

#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/graph/Graph.h"

namespace qn::graphs::test {

inline constexpr CLSID CLSID_ScriptedFilter = Guid("{4C2B8E10-7D3A-4F65-9B21-6E0F1A2B3C01}");
// A page class id the scripted filter names.
inline constexpr CLSID CLSID_ScriptedPage = Guid("{4C2B8E10-7D3A-4F65-9B21-6E0F1A2B3C02}");

struct PinScript {
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    std::wstring name;
    std::wstring id;  // empty: the name
    std::vector<CMediaType> types;
    bool typesFail = false;  // EnumMediaTypes fails
};

// Output pins of these names, each offering `types`.
std::vector<PinScript> Outputs(const std::vector<std::wstring>& names, const std::vector<CMediaType>& types);

class ScriptedFilter final : public CBaseFilter, public ISpecifyPropertyPages {
public:
    // pages < 0: no ISpecifyPropertyPages.
    ScriptedFilter(std::vector<PinScript> pins, int pages);
    ~ScriptedFilter() override;
    // One reference for the caller.
    static ScriptedFilter* Create(std::vector<PinScript> pins, int pages = -1);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    int GetPinCount() override { return static_cast<int>(pins_.size()); }
    CBasePin* GetPin(int index) override;
    IPin* Pin(int index);
    IBaseFilter* Filter() { return this; }

    // ISpecifyPropertyPages: `pages` copies of CLSID_ScriptedPage.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    // Answers a query for `iid` with `object` (a stand-in for an interface of
    // the filter's own; the filter holds a reference).
    void Offer(REFIID iid, IUnknown* object);

private:
    GUID offeredIid_{};
    qn::com::ComPtr<IUnknown> offered_;
    qn::os::CriticalSection lock_;
    std::vector<CBasePin*> pins_;
    int pages_;
};

// The filter's reference count now (an AddRef and a Release around it).
ULONG RefsOf(IUnknown* object);

}  // namespace qn::graphs::test
