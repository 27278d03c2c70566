// Reference clocks: a time that holds where the private time steps back,
// advises that fire in time order (those already due at once, none after
// Unadvise), the system clock's scheduler, and a clock aggregated into
// another object.
#include <gtest/gtest.h>

#include "platform/com/ComPtr.h"
#include "tests/platform/graph/ToyFilters.h"

using qn::com::ComPtr;
using namespace qn::graph::test;

namespace {

// A timeout of 0 looks at the event without waiting.
bool IsSet(qn::os::Handle event) { return qn::os::WaitForSingleObject(event, 0) == qn::os::WaitResult::Signaled; }

class Events {
public:
    explicit Events(int count) {
        for (int i = 0; i < count; ++i) {
            // Manual-reset and initially unset: looking at an event with IsSet does not clear it,
            // so it can be checked again later.
            handles_.push_back(qn::os::CreateEvent(nullptr, true, false));
        }
    }
    ~Events() {
        for (qn::os::Handle h : handles_) {
            qn::os::CloseHandle(h);
        }
    }
    qn::os::Handle operator[](std::size_t i) const { return handles_[i]; }

private:
    std::vector<qn::os::Handle> handles_;
};

TEST(Clock, HoldsWhenThePrivateTimeStepsBack) {
    ComPtr<CManualClock> clock;
    clock.Attach(CManualClock::Create());
    REFERENCE_TIME t = -1;
    clock->SetTime(100);
    EXPECT_EQ(clock->GetTime(&t), S_OK);
    EXPECT_EQ(t, 100);
    EXPECT_EQ(clock->GetTime(&t), S_FALSE);  // did not move
    clock->SetTime(50);
    // The private time of 50 lies behind the 100 already reported, so the clock repeats 100 and
    // returns S_FALSE, just as it does when the time stands still.
    EXPECT_EQ(clock->GetTime(&t), S_FALSE);
    EXPECT_EQ(t, 100);
    clock->SetTime(120);
    // It moves again once the private time passes the highest value reported, here 120 over 100.
    EXPECT_EQ(clock->GetTime(&t), S_OK);
    EXPECT_EQ(t, 120);
}

TEST(Clock, AdvisesFireInTimeOrderDueOnesAtOnceNoneAfterUnadvise) {
    ComPtr<CManualClock> clock;
    clock.Attach(CManualClock::Create());
    clock->SetTime(150);
    Events e(4);
    DWORD_PTR late = 0;
    DWORD_PTR early = 0;
    DWORD_PTR cancelled = 0;
    DWORD_PTR due = 0;
    // The due time is the base plus the offset, as noted beside each call. The advises are made
    // out of time order on purpose, so the clock has to sort them.
    ASSERT_EQ(clock->AdviseTime(200, 100, e[0], &late), S_OK);     // 300
    ASSERT_EQ(clock->AdviseTime(100, 100, e[1], &early), S_OK);    // 200
    ASSERT_EQ(clock->AdviseTime(0, 250, e[2], &cancelled), S_OK);  // 250
    ASSERT_EQ(clock->AdviseTime(100, 0, e[3], &due), S_OK);        // 100: already due
    // The due time of 100 is behind the current 150, so the event is set by AdviseTime itself,
    // with no step of the clock.
    EXPECT_TRUE(IsSet(e[3]));
    EXPECT_FALSE(IsSet(e[0]) || IsSet(e[1]) || IsSet(e[2]));
    EXPECT_EQ(clock->Unadvise(cancelled), S_OK);
    EXPECT_EQ(clock->Unadvise(cancelled), S_FALSE);
    // An advise that has fired is already gone, so its cookie is as unknown as one cancelled
    // before.
    EXPECT_EQ(clock->Unadvise(due), S_FALSE);

    clock->SetTime(260);
    // 260 passes both 200 and 250, but the advise at 250 was cancelled, so only e[1] is newly set.
    EXPECT_TRUE(IsSet(e[1]));
    EXPECT_FALSE(IsSet(e[0]));
    EXPECT_FALSE(IsSet(e[2]));
    clock->SetTime(300);
    // An advise fires when the clock reaches its time exactly; it need not be passed.
    EXPECT_TRUE(IsSet(e[0]));
    clock->SetTime(1000);
    EXPECT_FALSE(IsSet(e[2]));
    EXPECT_EQ(clock->PendingAdvises(), 0);
}

TEST(Clock, RefusesBadAdvises) {
    ComPtr<CManualClock> clock;
    clock.Attach(CManualClock::Create());
    Events e(1);
    DWORD_PTR cookie = 0;
    EXPECT_EQ(clock->AdviseTime(-1, 0, e[0], &cookie), E_INVALIDARG);
    // INT64_MAX + 1 would overflow the time type, so the sum has to be refused before it is used.
    EXPECT_EQ(clock->AdviseTime(INT64_MAX, 1, e[0], &cookie), E_INVALIDARG);
    EXPECT_EQ(clock->AdviseTime(0, 1, 0, &cookie), E_POINTER);
    EXPECT_EQ(clock->AdviseTime(0, 1, e[0], nullptr), E_POINTER);
    EXPECT_EQ(clock->AdvisePeriodic(0, 10, e[0], &cookie), E_NOTIMPL);
}

TEST(Clock, TheSystemClockRunsAndItsSchedulerFiresOnTime) {
    HRESULT hr = S_OK;
    ComPtr<IReferenceClock> clock;
    CUnknown* made = CSystemClock::CreateInstance(nullptr, &hr);
    ASSERT_NE(made, nullptr);
    // This query takes the first reference to the new object. The ComPtr owns it from here, so
    // made needs no release of its own.
    ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IReferenceClock, clock.PutVoid()), S_OK);
    REFERENCE_TIME first = 0;
    REFERENCE_TIME second = 0;
    clock->GetTime(&first);
    Events e(1);
    DWORD_PTR cookie = 0;
    // Reference times count units of 100 ns, so 20 * 10000 = 200000 units are 20 ms.
    ASSERT_EQ(clock->AdviseTime(first, 20 * 10000, e[0], &cookie), S_OK);  // 20 ms on
    EXPECT_EQ(qn::os::WaitForSingleObject(e[0], 5000), qn::os::WaitResult::Signaled);
    clock->GetTime(&second);
    // The advise was based on first, so an event set too early would show up as a difference below
    // 200000.
    EXPECT_GE(second - first, 20 * 10000);
}

// An object that holds a clock as an aggregated member.
class ClockOwner final : public CUnknown {
public:
    // The CUnknown base is built before clock_, so GetOwner() can already be passed as the outer
    // object of the clock.
    ClockOwner() : CUnknown(L"clock owner", nullptr), clock_(GetOwner(), nullptr) {}
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IReferenceClock) {
            // The non-delegating query is needed here: the clock's ordinary QueryInterface goes to
            // the owner, which would end up in this method again without end.
            return clock_.NonDelegatingQueryInterface(riid, object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

private:
    CManualClock clock_;
};

TEST(Clock, AnAggregatedClockHasItsOwnersIdentity) {
    auto* owner = new ClockOwner();
    ComPtr<IUnknown> outer;
    // The first reference is taken through the query, so the raw pointer needs no release.
    ASSERT_EQ(owner->NonDelegatingQueryInterface(IID_IUnknown, outer.PutVoid()), S_OK);
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(outer->QueryInterface(QN_IID_PPV_ARGS(clock.Put())), S_OK);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(clock->QueryInterface(QN_IID_PPV_ARGS(identity.Put())), S_OK);
    // COM requires one IUnknown pointer for an object, whichever interface is asked. The clock
    // must therefore answer with the owner's and not with its own.
    EXPECT_EQ(identity.Get(), outer.Get());
    // The clock's references are the owner's.
    identity.Reset();
    outer.Reset();
    REFERENCE_TIME t = 0;
    // With the other two references released, the clock's pointer alone keeps the owner alive.
    // SUCCEEDED is used because S_FALSE, for a time that did not move, is a valid answer too.
    EXPECT_TRUE(SUCCEEDED(clock->GetTime(&t)));
    clock.Reset();  // the last reference: owner and clock go
}

}  // namespace
