// The page-layout stream: the presented pages with their sub-page counts, names and rejected
// flags, written and read through object-persistence streams.
#pragma once

#include <memory>
#include <vector>

#include "data/pages/pageinfo.h"
#include "platform/vek/binstreams.h"

namespace ZELData {

inline constexpr HRESULT kErrLayoutCounts = static_cast<HRESULT>(0xA0048200);
// Where saved pages are placed: no position.
inline constexpr ULONGLONG kSavedPagePosition = 0x7fffffff7fffffffULL;

// What a layout is checked against: the source's number of records and total ticks.
struct LayoutSource {
  DWORD records = 0;
  LONGLONG totalTicks = 0;
};

struct PageLayoutFlags {
  bool namesChanged = false;
  bool acceptanceChanged = false;
  bool layoutChanged = false;
};

using SavedLayout = std::vector<std::unique_ptr<PageInfo>>;

// Writes the layout of pages (version 6); the stream's status.
HRESULT WritePageLayout(IBinOutStream *out, const LayoutSource &source,
                        const PageLayoutFlags &flags, const std::vector<const PageInfo *> &pages);

// Reads a layout. The saved layout and the flags change only when the whole stream was read.
// S_OK; E_FAIL after the layout warning when the stream was saved for other data. Throws XZEL
// 0xA0048205 for a version above 6 and 0xA0048200 for counts that do not add up or that the
// stream or the source cannot hold (before anything is allocated for them).
HRESULT ReadPageLayout(IBinInStream *in, const LayoutSource &source,
                       const PageTriggerSettings &settings, PageInfoServices *services,
                       PageLayoutFlags *flags, SavedLayout *layout);

// Gives the presented pages the saved names and rejected flags, page by page and sub-page by
// sub-page as far as both reach; then empties the saved layout when discard is set.
void ApplySavedLayout(SavedLayout &saved, const std::vector<PageInfo *> &pages, bool discard);

// The warning shown for a layout of other data; replaceable (tests, the application's box).
// Null puts back none.
using LayoutWarning = void (*)();
LayoutWarning SetLayoutWarning(LayoutWarning warning);
// The default: the text of string 39 in an exclamation box without owner or caption.
void LayoutWarningBox();

}  // namespace ZELData
