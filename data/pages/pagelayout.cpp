/*
 * Saves page names and rejected flags to a stream, reads them back into stand-alone pages and
 * copies those onto presented pages. ReadPageLayout mirrors WritePageLayout field by field, so a
 * change to one needs the same change in the other and a new kLayoutVersion. The reader checks the
 * counts before allocating, fills local copies and hands them over at the end. The only state kept
 * between calls that can change is the atomic warning callback, called when the stored source
 * totals differ.
 */
#include "data/pages/pagelayout.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "data/pages/pages_res.h"
#include "platform/win/msgbox.h"
#include "storage/binstream.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

constexpr DWORD kLayoutVersion = 6;

void NoWarning() {}
// Never null: SetLayoutWarning stores NoWarning in place of null, so the reader calls it without a
// test.
std::atomic<LayoutWarning> g_warning{&LayoutWarningBox};

// Reads that throw once the stream has failed: a layout cut short is not a layout.
class LayoutReader {
 public:
  explicit LayoutReader(IBinInStream *in) : m_in(in) {}
  LONG Long() {
    DWORD v = 0;
    Check(m_in->ReadLong(&v));
    return LONG(v);
  }
  LONGLONG Int64() {
    LONGLONG v = 0;
    Check(m_in->ReadInt64(&v));
    return v;
  }
  bool Byte() {
    BYTE v = 0;
    Check(m_in->ReadByte(&v));
    return v != 0;
  }
  ZEL::String Text() {
    ZEL::String text;
    Check(m_in->ReadString(text.Out()));
    return text;
  }

 private:
  void Check(HRESULT hr) {
    if (FAILED(hr) || FAILED(m_in->GetStatus())) throw XZEL(kErrLayoutCounts);
  }
  IBinInStream *m_in;
};

// Bytes left in a stream of this library that can tell; the largest value otherwise.
LONGLONG BytesLeft(IBinInStream *in) {
  auto *own = dynamic_cast<ZEL::BinIStream *>(in);
  if (!own || !own->Good()) return std::numeric_limits<LONGLONG>::max();
  const std::streamoff here = own->TellIn();
  const std::streamoff end = own->SeekIn(0, std::ios_base::end);
  own->SeekIn(here, std::ios_base::beg);
  if (here < 0 || end < here) {
    own->ClearState();
    own->SeekIn(here, std::ios_base::beg);
    return std::numeric_limits<LONGLONG>::max();
  }
  return LONGLONG(end - here);
}

}  // namespace

void LayoutWarningBox() {
  static const ZEL::String text = ZEL::GetResString(nullptr, IDS_LAYOUT_OTHER_DATA, false);
  MessageBoxW(nullptr, text.c_str(), u"", MB_ICONEXCLAMATION);
}

LayoutWarning SetLayoutWarning(LayoutWarning warning) {
  return g_warning.exchange(warning ? warning : &NoWarning);
}

HRESULT WritePageLayout(IBinOutStream *out, const LayoutSource &source,
                        const PageLayoutFlags &flags, const std::vector<const PageInfo *> &pages) {
  if (!out) return E_POINTER;
  const DWORD n = DWORD(pages.size());
  // Results of single writes are dropped; a failure is reported only through the status returned
  // at the end.
  out->WriteLong(kLayoutVersion);
  out->WriteLong(source.records);
  out->WriteInt64(source.totalTicks);
  out->WriteByte(flags.namesChanged ? 1 : 0);
  out->WriteByte(flags.acceptanceChanged ? 1 : 0);
  out->WriteByte(flags.layoutChanged ? 1 : 0);
  out->WriteLong(n);
  // The count and its negative add up to 0 modulo 2^32, for example 3 and 0xFFFFFFFD, which the
  // reader tests.
  out->WriteLong(0u - n);
  for (const PageInfo *page : pages) out->WriteLong(DWORD(page->NumSubPages()));
  for (DWORD i = 0; i < n; ++i) {
    const PageInfo &page = *pages[i];
    // Index -1 stands for the page's own name, so a page with 2 sub-pages writes three entries:
    // -1, 0 and 1.
    for (LONG j = -1; j < page.NumSubPages(); ++j) {
      out->WriteLong(i);
      out->WriteLong(DWORD(j));
      out->WriteLong(j >= 0 && page.IsSubPageRejected(j) ? 1 : 0);
      const ZEL::String &name = j < 0 ? page.Name() : page.SubPage(j).name;
      out->WriteString(name.AsInterface());
    }
  }
  // n is one past the last page index, so it ends the reader's entry loop and also starts the
  // closing pair.
  out->WriteLong(n);
  out->WriteLong(0u - n);
  return out->GetStatus();
}

HRESULT ReadPageLayout(IBinInStream *in, const LayoutSource &source,
                       const PageTriggerSettings &settings, PageInfoServices *services,
                       PageLayoutFlags *flags, SavedLayout *layout) {
  if (!in || !flags || !layout) return E_POINTER;
  LayoutReader r(in);
  const LONG version = r.Long();
  // The unsigned comparison also refuses a negative version.
  if (DWORD(version) > kLayoutVersion) throw XZEL(HRESULT(0xA0048205));
  // Starts from the caller's flags, so those an older version does not hold keep their values.
  PageLayoutFlags read = *flags;
  if (version > 2) {
    const DWORD records = DWORD(r.Long());
    const LONGLONG ticks = r.Int64();
    if (records != source.records || ticks != source.totalTicks) {
      g_warning.load()();
      return E_FAIL;
    }
  }
  if (version > 3) {
    read.namesChanged = r.Byte();
    read.acceptanceChanged = r.Byte();
  }
  if (version > 4) read.layoutChanged = r.Byte();

  const LONG n = r.Long();
  const LONG check = r.Long();
  if (DWORD(n) + DWORD(check) != 0) throw XZEL(kErrLayoutCounts);
  // Every sub-page is a trigger of the source: no more than its ticks and records. The
  // stream holds a count of 4 bytes per page and the closing pair.
  const LONGLONG most = std::max<LONGLONG>(0, source.totalTicks) + LONGLONG(source.records);
  // For 3 pages at least 3 * 4 + 8 = 20 bytes must be left; the 64-bit product cannot overflow.
  if (n < 0 || n > most || LONGLONG(n) * 4 + 8 > BytesLeft(in)) throw XZEL(kErrLayoutCounts);
  std::vector<LONG> counts(size_t(n), 0);
  LONGLONG total = 0;
  for (LONG &c : counts) {
    c = r.Long();
    // The 64-bit sum is tested after each count, so many large counts cannot wrap round to a small
    // total.
    total += c;
    if (c < 0 || total > most) throw XZEL(kErrLayoutCounts);
  }

  SavedLayout pages;
  pages.reserve(size_t(n));
  SubPageInfo blank;
  blank.record = -1;
  blank.tickPeriod = -1.0;
  blank.tickRate = -1.0;
  blank.ticksAfter = -1;
  for (LONG c : counts) {
    auto page =
        std::make_unique<PageInfo>(settings, services, kSavedPagePosition, false, ZEL::String());
    for (LONG j = 0; j < c; ++j) page->AppendSubPage(blank);
    pages.push_back(std::move(page));
  }

  LONG k = r.Long();
  // An index outside the pages ends the loop as n does; the pair test below then judges it with
  // the next value.
  while (k != n && k >= 0 && k < n) {
    PageInfo &page = *pages[size_t(k)];
    const LONG j = r.Long();
    const LONG rejected = r.Long();
    const ZEL::String name = r.Text();
    // A sub-page index beyond the page's count is skipped, though its fields have been read to
    // keep the stream in step.
    if (j >= 0 && j < page.NumSubPages()) {
      page.SubPage(j).rejected = rejected == 1 ? kTrue : kFalse;
      page.SubPage(j).name = name;
    } else if (j < 0) {
      page.SetName(name);
    }
    k = r.Long();
  }
  const LONG last = r.Long();
  if (DWORD(last) + DWORD(k) != 0) throw XZEL(kErrLayoutCounts);
  *layout = std::move(pages);
  *flags = read;
  return S_OK;
}

void ApplySavedLayout(SavedLayout &saved, const std::vector<PageInfo *> &pages, bool discard) {
  const size_t n = std::min(saved.size(), pages.size());
  for (size_t i = 0; i < n; ++i) {
    const PageInfo &from = *saved[i];
    PageInfo &to = *pages[i];
    to.SetName(from.Name());
    const int subPages = std::min(from.NumSubPages(), to.NumSubPages());
    for (int j = 0; j < subPages; ++j) {
      to.SubPage(j).name = from.SubPage(j).name;
      to.SubPage(j).rejected = from.SubPage(j).rejected;
    }
  }
  // Without discard the saved layout stays intact and can be applied again.
  if (discard) saved.clear();
}

}  // namespace ZELData
