// The pagify strategies: one page per block, one sub-page per event of a trigger channel, per
// comment of one kind, or per comment on selected channels. They cut stored records offline;
// the sampling code drives the same objects online with its sampling state.
#pragma once

#include <memory>
#include <vector>

#include "data/blocks/enuminterfaces.h"
#include "data/pages/pagedatabase.h"

namespace ZELData {

// What the strategies share: the page data's settings, source and callbacks.
class VimbePagifyBase : public PagifyStrategy {
 public:
  // source is held counted (may be null); state is the sampling state when the strategy was
  // chosen (null outside sampling), not counted.
  VimbePagifyBase(const PageTriggerSettings &settings, IRecordData *source,
                  IPagifyCallbacks &callbacks, SamplingState *state = nullptr);
  ~VimbePagifyBase() override;
  VimbePagifyBase(const VimbePagifyBase &) = delete;
  VimbePagifyBase &operator=(const VimbePagifyBase &) = delete;

  HRESULT BeginRecord(ULONGLONG, bool) override { return 0; }
  bool HasTriggerSource() override { return true; }
  HRESULT EndRecord(Page **) override { return 0; }

 protected:
  LONG RecordLength(LONG record) const;
  // The tick at which the record's block was triggered.
  LONG TickOffset(LONG record) const;
  // Reports the trigger at (record, tick) to progress; true when the user cancelled.
  bool Cancelled(IProgress *progress, LONG record, LONG tick);
  // Opens a sub-page at (record, tick), on a new page when there is no current one; g and h
  // are the current page's complete sub-pages and sub-pages per page.
  // Online the pre-trigger part and the ticks up to the trigger are appended.
  void OpenSubPage(Page **current, LONG record, LONG tick, float fraction, double tickPeriod,
                   PageSizeFeeder *feeder, LONG *subPagesPerPage, LONG *g, LONG *h,
                   bool online = false);
  // Closes the current page's last sub-page after ticksAfter ticks; one more complete
  // sub-page, and a full page stops being current (online it is reported complete).
  void CloseSubPage(Page **current, LONG ticksAfter, LONG endTick, LONG *g, LONG h, bool online);

  const PageTriggerSettings &m_settings;
  IRecordData *m_source;
  IPagifyCallbacks &m_callbacks;
  SamplingState *m_state;
};

// Each block is one sub-page from its trigger tick to its end; consecutive blocks fill a page.
class PagifyBlock final : public VimbePagifyBase {
 public:
  using VimbePagifyBase::VimbePagifyBase;
  HRESULT PagifyRecord(DWORD flags, LONG record, LONG unused, double tickPeriod, Page **current,
                       IProgress *progress, PageSizeFeeder *feeder, LONG *subPagesPerPage) override;
};

// Each event of the trigger channel opens a sub-page; with averaging a sub-page ends where the
// next begins, without it every page keeps the full post-trigger time.
class PagifyEvent : public VimbePagifyBase {
 public:
  using VimbePagifyBase::VimbePagifyBase;
  ~PagifyEvent() override;

  HRESULT BeginRecord(ULONGLONG position, bool keep) override;
  bool HasTriggerSource() override { return m_events != nullptr; }
  HRESULT PagifyRecord(DWORD flags, LONG record, LONG unused, double tickPeriod, Page **current,
                       IProgress *progress, PageSizeFeeder *feeder, LONG *subPagesPerPage) override;

  // S_FALSE (the current enumerator kept) for a virtual trigger channel whose flag is false.
  virtual HRESULT OpenTriggerSource(ULONGLONG position);
  // found: an event before limit; (tick, fraction) the event; *reached where the scan got.
  virtual HRESULT NextTrigger(LONG limit, bool *found, LONG *tick, float *fraction, LONG *reached);
  virtual void ReleaseTriggerSource();

 private:
  IEnumEventEx *m_events = nullptr;
  DWORD m_itemSize = sizeof(ZELEventBase);
  std::vector<BYTE> m_buffer;
};

// Each comment of one kind (source -4 or -5), in position order, opens a sub-page as an event
// would; the source's comment container gives them.
class PagifyEventComment final : public PagifyEvent {
 public:
  using PagifyEvent::PagifyEvent;
  ~PagifyEventComment() override;

  HRESULT BeginRecord(ULONGLONG position, bool keep) override;
  bool HasTriggerSource() override { return m_comments != nullptr; }
  HRESULT OpenTriggerSource(ULONGLONG position) override;
  HRESULT NextTrigger(LONG limit, bool *found, LONG *tick, float *fraction, LONG *reached) override;
  void ReleaseTriggerSource() override;

  // The comment kind a source asks for: the type id of its comment interface for -4 and -5,
  // 0x80000000 for any other.
  static LONG CommentKind(LONG triggerSource);

 private:
  IUnknown *m_comments = nullptr;
  LONG m_record = 0;
  LONG m_nextTick = 0;
};

// The comments of the selected channels of one record in position order.
class CommentTriggers {
 public:
  virtual ~CommentTriggers() = default;
  // The next comment before endTick: S_OK with its tick and text, S_FALSE when none is left.
  virtual HRESULT Next(LONG endTick, LONG *tick, ZEL::String *text) = 0;
};

// Makes the comment walk of record over the channel set; replaceable (null: the default, a
// CommentChansIter over the source's comments, MakeCommentChansTriggers).
using CommentTriggerMaker = std::unique_ptr<CommentTriggers> (*)(IRecordData *source,
                                                                 const ZEL::Bitset &channels,
                                                                 LONG record);
CommentTriggerMaker SetCommentTriggerMaker(CommentTriggerMaker maker);

// Each comment on the selected channels whose text holds the comment text (any case) opens a
// sub-page; a page may collect sub-pages from several records.
class PagifyComment final : public VimbePagifyBase {
 public:
  using VimbePagifyBase::VimbePagifyBase;

  HRESULT BeginRecord(ULONGLONG position, bool keep) override;
  HRESULT PagifyRecord(DWORD flags, LONG record, LONG unused, double tickPeriod, Page **current,
                       IProgress *progress, PageSizeFeeder *feeder, LONG *subPagesPerPage) override;
  // At the end of a sampled record: the last of several sub-pages is closed at its full
  // length, the missing ticks as a gap.
  HRESULT EndRecord(Page **current) override;
  bool IsFilteredOut(const ZEL::String &text) const;

 private:
  std::unique_ptr<CommentTriggers> m_comments;
};

// Makes the event enumerator of a trigger channel (kind word, channel) from position on;
// replaceable. The default asks the source for the record channel's event face.
using TriggerEventMaker = HRESULT (*)(IRecordData *source, DWORD kind, LONG channel,
                                      ULONGLONG position, IEnumEventEx **out);
TriggerEventMaker SetTriggerEventMaker(TriggerEventMaker maker);

// The strategy for the settings' trigger source; null where none is built for it.
std::unique_ptr<PagifyStrategy> MakePagifyStrategy(const PageTriggerSettings &settings,
                                                   IRecordData *source, IPagifyCallbacks &callbacks,
                                                   SamplingState *state = nullptr);

}  // namespace ZELData
