// The object base: the laws of IUnknown, and aggregation.
#include <gtest/gtest.h>

#include "platform/com/ComPtr.h"
#include "platform/com/ObjectBase.h"
#include "tests/platform/com/ComTestFixture.h"

using qn::com::ComPtr;
using qn::com::test::RefsOf;

namespace {

// Checks the counting and identity rules of CUnknown with two small classes, and those of ComPtr
// with a counted object. Whole answers ISecond itself or through an aggregated Member, and Make
// hands it out as an IFirst that holds its only reference. The law test runs on both forms and
// tells them apart by Second, which gives 20 from Whole and 2 from Member. Each destructor sets a
// flag owned by the test, so destruction can be seen after the last Release.
constexpr IID IID_IFirst = Guid("{441B62C8-A246-40F0-9C70-69F99A6E96FD}");
constexpr IID IID_ISecond = Guid("{CB7F0DBD-9ED7-4393-82DF-DEC02BBD6AEB}");
// Neither class answers this one, which makes it the query that has to fail.
constexpr IID IID_IUnanswered = Guid("{0DE17FF2-D9F5-409B-8543-3A371B94CC2E}");

struct IFirst : IUnknown {
    virtual int STDMETHODCALLTYPE First() = 0;
};
struct ISecond : IUnknown {
    virtual int STDMETHODCALLTYPE Second() = 0;
};
}  // namespace
QN_COM_INTERFACE_ID(IFirst, IID_IFirst);
QN_COM_INTERFACE_ID(ISecond, IID_ISecond);

namespace {

// Answers ISecond; aggregatable.
class Member final : public CUnknown, public ISecond {
public:
    Member(IUnknown* outer, bool* destroyed) : CUnknown(L"member", outer), destroyed_(destroyed) {}
    ~Member() override { *destroyed_ = true; }
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_ISecond) {
            // The cast selects the ISecond part of the object. The caller reads the untyped result
            // as an ISecond, so the address of another base would be wrong.
            return GetInterface(static_cast<ISecond*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }
    int STDMETHODCALLTYPE Second() override { return 2; }

private:
    bool* destroyed_;
};

// Answers IFirst itself; with `aggregate` it also answers ISecond through an
// aggregated Member, else through its own implementation.
class Whole final : public CUnknown, public IFirst, public ISecond {
public:
    Whole(bool aggregate, bool* destroyed, bool* memberDestroyed) : CUnknown(L"whole", nullptr), destroyed_(destroyed) {
        if (aggregate) {
            member_ = new Member(GetOwner(), memberDestroyed);
            // Counts on the member alone. A delegating AddRef would count on this object, which
            // would then hold itself and never be freed.
            member_->NonDelegatingAddRef();
        }
    }
    ~Whole() override {
        if (member_ != nullptr) {
            member_->NonDelegatingRelease();
        }
        *destroyed_ = true;
    }
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IFirst) {
            return GetInterface(static_cast<IFirst*>(this), object);
        }
        if (riid == IID_ISecond) {
            if (member_ != nullptr) {
                // The inner unknown asks the member directly. The member's delegating
                // QueryInterface would come back to this method and recurse without end.
                return member_->GetInner()->QueryInterface(riid, object);
            }
            return GetInterface(static_cast<ISecond*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }
    int STDMETHODCALLTYPE First() override { return 1; }
    int STDMETHODCALLTYPE Second() override { return 20; }

private:
    bool* destroyed_;
    Member* member_ = nullptr;
};

struct Made {
    ComPtr<IFirst> first;
    bool destroyed = false;
    bool memberDestroyed = false;
};

// A new object as its IFirst, with its single reference in `made.first`.
void Make(bool aggregate, Made* made) {
    auto* whole = new Whole(aggregate, &made->destroyed, &made->memberDestroyed);
    // The count starts at 0, so a temporary reference holds the object during the query. Once
    // first has its own, the temporary one goes and the count is 1.
    whole->NonDelegatingAddRef();
    ASSERT_EQ(whole->NonDelegatingQueryInterface(IID_IFirst, made->first.PutVoid()), S_OK);
    whole->NonDelegatingRelease();
}

// The result carries no reference, since the local pointer releases it on return; it is good for
// comparing while the caller holds the object.
IUnknown* Identity(IUnknown* object) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    return unknown.Get();
}

class ObjectLaws : public ::testing::TestWithParam<bool> {};

TEST_P(ObjectLaws, IdentitySymmetryAndCounts) {
    Made made;
    Make(GetParam(), &made);
    // Read while the object is alive. At the end it must be lower by 1, or by 2 when aggregated,
    // as the member counts as an object too.
    const long before = qn::com::ModuleObjectCount();
    IFirst* first = made.first.Get();
    EXPECT_EQ(RefsOf(first), 1u);

    ComPtr<ISecond> second;
    ASSERT_EQ(first->QueryInterface(QN_IID_PPV_ARGS(second.Put())), S_OK);
    EXPECT_EQ(RefsOf(first), 2u);  // every interface counts on the one object
    EXPECT_EQ(second->Second(), GetParam() ? 2 : 20);

    // One identity from every interface; queries run both ways and to themselves.
    EXPECT_EQ(Identity(first), Identity(second.Get()));
    ComPtr<IFirst> back;
    EXPECT_EQ(second->QueryInterface(QN_IID_PPV_ARGS(back.Put())), S_OK);
    EXPECT_EQ(back.Get(), first);
    ComPtr<ISecond> again;
    EXPECT_EQ(second->QueryInterface(QN_IID_PPV_ARGS(again.Put())), S_OK);
    EXPECT_EQ(again.Get(), second.Get());

    // Starts out non-null, so the check below shows that a failed query clears the output.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(second->QueryInterface(IID_IUnanswered, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(first->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    back.Reset();
    again.Reset();
    second.Reset();
    EXPECT_EQ(RefsOf(first), 1u);
    EXPECT_FALSE(made.destroyed);
    made.first.Reset();
    EXPECT_TRUE(made.destroyed);
    EXPECT_EQ(made.memberDestroyed, GetParam());
    EXPECT_EQ(qn::com::ModuleObjectCount(), before - (GetParam() ? 2 : 1));
}

INSTANTIATE_TEST_SUITE_P(PlainAndAggregated, ObjectLaws, ::testing::Bool());

TEST(Aggregation, MemberLivesAsLongAsTheOuterObject) {
    Made made;
    Make(true, &made);
    ComPtr<ISecond> second;
    ASSERT_EQ(made.first->QueryInterface(QN_IID_PPV_ARGS(second.Put())), S_OK);
    // The member's interface keeps the whole object alive, not only the member.
    made.first.Reset();
    EXPECT_FALSE(made.destroyed);
    EXPECT_FALSE(made.memberDestroyed);
    ComPtr<IFirst> first;
    EXPECT_EQ(second->QueryInterface(QN_IID_PPV_ARGS(first.Put())), S_OK);
    EXPECT_EQ(first->First(), 1);
    first.Reset();
    // Released last on purpose: a Release on the member's interface is what destroys the object
    // that owns the member.
    second.Reset();
    EXPECT_TRUE(made.destroyed);
    EXPECT_TRUE(made.memberDestroyed);
}

TEST(ComPtrTest, ReferencesFollowCopiesMovesAndOutputs) {
    bool destroyed = false;
    auto* object = new qn::com::test::CountedUnknown(&destroyed);
    {
        ComPtr<IUnknown> a;
        a.Attach(object);  // takes over the creation reference
        ComPtr<IUnknown> b = a;
        EXPECT_EQ(object->refs(), 2u);
        ComPtr<IUnknown> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(object->refs(), 2u);
        IUnknown* out = nullptr;
        EXPECT_EQ(c.CopyTo(&out), S_OK);
        EXPECT_EQ(object->refs(), 3u);
        out->Release();
        ComPtr<IUnknown> d;
        // The reference in out is gone by now, so a, c and d make 3.
        EXPECT_EQ(c.As(&d), S_OK);
        EXPECT_EQ(object->refs(), 3u);
        *d.Put() = nullptr;  // Put releases what it held
        // a and c are left, and the end of the scope releases both.
        EXPECT_EQ(object->refs(), 2u);
    }
    EXPECT_TRUE(destroyed);
}

}  // namespace
