// One page: its geometry (PageInfo), its start time and place in the concatenated time line,
// and one page channel per channel of the source, made on first use. PageNonCOM is the same
// page owned by value (its Release does nothing). Also the pagify pass's small helpers: the
// open last page, the progress ticks and the progress texts.
#pragma once

#include "data/pages/pagechannel.h"
#include "utility/arrays/arrays.h"

QV_DEFINE_IID(IZELPage, "{8E3C41B2-6F0A-4D57-9B1E-2C7A5D90F364}");
struct DECLSPEC_NOVTABLE IZELPage : public IUnknown {};

namespace ZELData {

// What a page asks of the page data that made it.
class PageOwner {
 public:
  virtual ~PageOwner() = default;
  // A reference page is set: sub-pages added outside recording then get no rejection test.
  virtual bool HasReferencePage() = 0;
};

// What a page info asks of the source: record lengths and the rejection test of a sub-page
// (the rejection channel's values from the sub-page's start, its raw range and scaling).
class SourceServices final : public PageInfoServices {
 public:
  SourceServices(IRecordData *source, PageOwner *owner) : m_source(source), m_owner(owner) {}
  LONG RecordLength(LONG record) override;
  bool HasReferencePage() override { return m_owner && m_owner->HasReferencePage(); }
  std::unique_ptr<SweepRejectionCheck> MakeCheck(const PageTriggerSettings &settings,
                                                 ULONGLONG start) override;

 private:
  IRecordData *m_source;
  PageOwner *m_owner;
};

class PageCore : public IZELPage {
 public:
  // source is held counted. owner may be null (no reference page).
  PageCore(PageOwner *owner, IRecordData *source, const PageTriggerSettings &settings,
           ULONGLONG position, bool recording, LONGLONG sequence);
  virtual ~PageCore();
  PageCore(const PageCore &) = delete;
  PageCore &operator=(const PageCore &) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;

  // Adds an open sub-page; a page not being recorded gets all its channels with its first.
  void AddSubPage(ULONGLONG trigger, float fraction, double tickPeriod, bool makeStore);
  // Adds a closed sub-page. A comment sub-page whose end limit lies before its trigger ends
  // at the record's end.
  void AddClosedSubPage(ULONGLONG trigger, float fraction, double tickPeriod, LONG ignored,
                        LONG ticksAfter, const ZEL::String &name, LONG endLimit);
  // The channel of the slot with one reference; made when the source has the channel in the
  // first sub-page's record and the page has a length, else S_FALSE and none.
  HRESULT ObtainChannel(LONG channel, const PageTriggerSettings &settings, bool makeStore,
                        IZELPageChannel **out);
  // E_FAIL when the slot holds a channel; else stores it (counted).
  HRESULT PutChannel(LONG index, IZELPageChannel *channel);
  // Releases every channel; they are made anew on the next use.
  void ReleaseChannels();
  LONG NumChannelSlots() const { return LONG(m_channels.GetCount()); }
  // The channel in the slot, no reference added; null for none.
  IZELPageChannel *ChannelAt(LONG index) const;

  PageInfo &Info() { return m_info; }
  const PageInfo &Info() const { return m_info; }
  IRecordData *Source() const { return m_source; }
  LONGLONG Sequence() const { return m_sequence; }
  void SetSequence(LONGLONG v) { m_sequence = v; }
  double TickPeriod() const { return m_tickPeriod; }
  LONG TickOffset() const { return m_tickOffset; }
  const double *StartTime() const { return m_startTime; }
  const double *StartTimeAfterOffset() const { return m_startTimeOffset; }
  // Takes the other page's tick period, tick offset and start times.
  void CopyTimes(const PageCore &other);

 private:
  const PageTriggerSettings &m_settings;
  IRecordData *m_source;
  SourceServices m_services;
  PageInfo m_info;
  double m_startTimeOffset[2] = {0.0, 0.0};
  double m_startTime[2] = {0.0, 0.0};
  LONGLONG m_sequence;
  double m_tickPeriod = 0.0;
  LONG m_tickOffset = 0;
  InterfaceArray<IZELPageChannel> m_channels{8};
};

// A page with one reference for its creator, deleted at its last release.
class Page final : public qv::HeapObject<PageCore> {
 public:
  using qv::HeapObject<PageCore>::HeapObject;
};

// A page owned by value: AddRef and Release answer 1 and never delete it.
class PageNonCOM final
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::FixedCount<1, 1>, PageCore> {
 public:
  using RefCounted::RefCounted;
};

using PageList = InterfaceArray<Page>;

// The last page of the list when the flag is clear and it has fewer sub-pages than asked;
// else null.
Page *GetOpenLastPage(bool flag, const PageList &pages, LONG subPagesPerPage);

// For triggered sources: done = the lengths of the records before record plus tick, total =
// the lengths of all records. S_FALSE for other sources or a source without records.
HRESULT GetPagifyProgressTicks(IRecordData *source, const PageTriggerSettings &settings,
                               LONG record, LONG tick, LONGLONG *done, LONGLONG *total);

// The pagify progress caption and text ("comment" mode for source -3, else "event").
void MakePagifyProgressText(LONG triggerSource, ZEL::String *caption, ZEL::String *text);

}  // namespace ZELData
