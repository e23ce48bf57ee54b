// An event record channel over a shared list of events, for the tests of what walks events
// through the virtual-channel mappings.
#pragma once

#include <memory>

#include "data/enums/eventenum.h"
#include "data/recording/eventinterfaces.h"
#include "data/recording/recordchannel.h"
#include "data/testing/event_fixtures.h"

namespace recordtest {

using namespace ZELData;

// Lets event enumerators run on a record channel whose events come from a list the test fills.
// MakeEventEnum passes the channel itself to CreateEventEnum, and the storage overrides supply a
// source, a heap, a tick count and a rate. The sources share the list, so events added later reach
// sources already open.
inline constexpr LONGLONG kEventTickRate[2] = {1000, 1};

// An event record channel over a list of events.
class TestEventChannel final : public RecordChannelBase,
                               public SlotStoragePolicy,
                               public IEventContainer {
 public:
  TestEventChannel(std::shared_ptr<eventtest::EventList> list, LONG ticks)
      : RecordChannelBase(nullptr, 2ull << 32, 0, nullptr, nullptr, kFormatFloat,
                          RateRecord{1, 1, 0}, kEventTickRate),
        m_list(std::move(list)),
        m_ticks(ticks) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IEventContainer, qv::ThenBase<RecordChannelBase>>(this, iid,
                                                                                   object);
  }
  // Pointers to either branch of the object count on RecordChannelBase's one counter.
  STDMETHODIMP_(ULONG) AddRef() override { return RecordChannelBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return RecordChannelBase::Release(); }
  STDMETHODIMP MakeEventEnum(DWORD flags, LONG start, LONG end, const double *pair,
                             IEnumEventEx **out) override {
    return CreateEventEnum(this, flags, start, end, pair, kEventEnumRaw, out);
  }
  LONG ChannelNumber() const override { return 0; }
  // The list must not be null: FakeSource locks it on construction. A new source counts zero
  // references, so the AddRef here gives the caller its one.
  HRESULT OpenEventSource(LONG firstSample, IEnumEventEx **source) override {
    *source = new eventtest::FakeSource(m_list, firstSample);
    (*source)->AddRef();
    return S_OK;
  }
  IHeap *EventHeap() override { return &StdHeap::Instance(); }
  bool IsSampling() const override { return false; }
  LONG TickCount() const override { return m_ticks; }
  EnumRate ChannelRate() const override { return {1, 1, 0.0}; }
  // The cast names the IEventContainer branch as the object's IUnknown; no reference is added.
  IUnknown *StorageOwner() override { return static_cast<IEventContainer *>(this); }

 private:
  std::shared_ptr<eventtest::EventList> m_list;
  LONG m_ticks;
};

}  // namespace recordtest
