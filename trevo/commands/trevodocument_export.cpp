// Export of recording data as text: the file written beside its target and renamed when
// whole, the code-page conversion and the progress of the rows.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "controls/ui/progress.h"
#include "data/blocks/enuminterfaces.h"
#include "platform/kernel/systime.h"
#include "printing/clipboard/textexportwriter.h"
#include "trevo/commands/commandhost.h"
#include "trevo/commands/exporthandlers.h"
#include "trevo/document/trevodocument.h"
#include "utility/text/widestream.h"
#include "utility/xzel.h"

using Trevo::Host;

namespace Trevo {

namespace {

// The absolute tick of a position: the lengths of the records before it and its tick.
LONGLONG TotalTick(IRecordData *data, ULONGLONG position) {
  // A position packs the record number in the high 32 bits and the tick within that record in the
  // low 32. With records of 1000 ticks each, 0x0000000200000064 is record 2, tick 100, and gives
  // 1000 + 1000 + 100 = 2100.
  const DWORD record = DWORD(position >> 32);
  DWORD n = 0;
  if (data) data->GetNumRecords(kAllKinds, &n);
  LONGLONG total = 0;
  // The sum stops at the last existing record, so a record number beyond the data adds no more
  // lengths. With null data n stays 0 and the result is the tick alone.
  for (DWORD r = 0; r < record && r < n; ++r) total += RecordLength(data, r);
  return total + LONGLONG(DWORD(position));
}

}  // namespace

// Counts ticks across record borders. From record 0, tick 900 to record 1, tick 100, with record 0
// being 1000 long, it is 1100 - 900 = 200. An end before the start gives 0, so callers get no
// negative count.
LONGLONG ExportRowEstimate(IRecordData *data, ULONGLONG start, ULONGLONG end) {
  const LONGLONG rows = TotalTick(data, end) - TotalTick(data, start);
  return rows > 0 ? rows : 0;
}

// Single characters take the same path as whole texts, so a surrogate pair that arrives in two
// calls is still joined. An end-of-file argument writes nothing and must return something other
// than eof, which would mean failure.
WcharStreamBridge::int_type WcharStreamBridge::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char16_t one = traits_type::to_char_type(c);
  return xsputn(&one, 1) == 1 ? c : traits_type::eof();
}

// Turns UTF-16 into one wchar_t per code point. The answer is all or nothing: n when everything
// was accepted, 0 once the target stream has failed. The buffer is local, so nothing but a pending
// high surrogate in m_high survives between calls.
std::streamsize WcharStreamBridge::xsputn(const char16_t *text, std::streamsize n) {
  wchar_t chunk[256];
  size_t used = 0;
  bool good = true;
  auto put = [&](wchar_t c) {
    chunk[used++] = c;
    if (used == std::size(chunk)) {
      m_out.write(chunk, std::streamsize(used));
      used = 0;
      good = good && bool(m_out);
    }
  };
  for (std::streamsize i = 0; i < n && good; ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c < 0xDC00, low = c >= 0xDC00 && c < 0xE000;
    // The previous character, perhaps from an earlier call, was a high surrogate. Followed by a
    // low one they combine: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. Otherwise
    // U+FFFD stands in for the lone half, and the current character is still handled below.
    if (m_high) {
      const char16_t first = m_high;
      m_high = 0;
      if (low) {
        put(wchar_t(0x10000 + ((first - 0xD800) << 10) + (c - 0xDC00)));
        continue;
      }
      put(wchar_t(0xFFFD));
    }
    if (high)
      m_high = c;
    else
      put(low ? wchar_t(0xFFFD) : wchar_t(c));
  }
  if (used && good) m_out.write(chunk, std::streamsize(used));
  return good && m_out ? n : 0;
}

// Converts as the base class does and only notes that an error occurred. ExportAsText reads that
// flag to tell text the code page cannot hold from other write failures. The flag is set here but
// not cleared, so it covers the whole export.
TranslationFailure_codecvt::result TranslationFailure_codecvt::do_out(
    std::mbstate_t &state, const wchar_t *from, const wchar_t *fromEnd, const wchar_t *&fromNext,
    char *to, char *toEnd, char *&toNext) const {
  const result r = std::codecvt_byname<wchar_t, char, std::mbstate_t>::do_out(
      state, from, fromEnd, fromNext, to, toEnd, toNext);
  if (r == error && m_failed) *m_failed = true;
  return r;
}

// ---------------------------------------------------------------------------------------
// The program's progress and errors

namespace {

class WindowProgress final : public ProgressFace {
 public:
  // The window takes an int, so the step count is capped at 0x7FFFFFFF; a larger DWORD would turn
  // negative in the cast.
  WindowProgress(DWORD steps, const ZEL::String &caption)
      : m_progress(int(steps > 0x7FFFFFFF ? 0x7FFFFFFF : steps), caption, ZEL::String(), false),
        m_last(GetTickCount()) {}
  // Both advances the bar by one step and asks about cancelling; true means stop. Call it once per
  // planned step, or the bar runs out of pace with the work.
  bool Check() override {
    if (m_progress.IsCancelled()) return true;
    m_progress.StepBy(1.0);
    // Redraws at most once per tick count value, so fast rows do not spend their time on the
    // window. The unsigned difference stays right when GetTickCount wraps round to 0.
    const DWORD now = GetTickCount();
    if (now - m_last >= 1) {
      m_last = now;
      if (m_progress.Update(m_progress.GetPosition())) return true;
    }
    return m_progress.IsCancelled();
  }

 private:
  ShowProgress m_progress;
  DWORD m_last;
};

}  // namespace

std::unique_ptr<ProgressFace> CommandHost::OpenProgress(DWORD steps,
                                                            const ZEL::String &caption) {
  return std::make_unique<WindowProgress>(steps, caption);
}

void CommandHost::ReportError(UINT id) { MessageBox(LoadText(id), MB_ICONHAND); }

// Answers 0 when all rows were written, 1 on failure or when there are no records, and 2 when the
// user cancelled. Rows pass from the line stream through the bridge into out, whose own locale
// then turns them into bytes.
int WriteDataAsText(IRecordData *data, std::wostream &out, const DataExportOptions &options,
                    Host &services, DWORD timeFlags) {
  DWORD records = 0;
  if (!data || FAILED(data->GetNumRecords(kAllKinds, &records)) || records == 0) return 1;
  TextExportWriter writer(data, options.rangeStart, options.rangeEnd, options, timeFlags);
  WcharStreamBridge bridge(out);
  ZEL::WOStream lines(&bridge);
  // This locale governs only how the line stream formats; the conversion to bytes depends on the
  // locale the caller gave to out.
  if (options.ignoreRegionalSettings)
    lines.imbue(ZEL::WideLocale());
  else
    ZEL::ImbueWide(lines);
  // An estimate for the progress bar only: 10000 ticks with a factor of 10 count as 1000 rows. The
  // lower bound of 1 keeps a factor of 0 from dividing by zero.
  const LONGLONG estimate = ExportRowEstimate(data, options.rangeStart, options.rangeEnd) /
                            std::max<LONG>(1, options.downsampleFactor);
  std::unique_ptr<ProgressFace> progress = services.OpenProgress(
      DWORD(ULONGLONG(estimate / kProgressRows)), services.LoadText(kStringFormattingData));
  LONGLONG counter = estimate;
  // The writer decides when the rows end, not the estimate. If there are more rows than estimated
  // the counter goes negative, where the remainder test still hits 0 once every kProgressRows
  // rows, so cancelling keeps working.
  while (!writer.Done()) {
    writer.WriteLine(lines);
    if (counter-- % kProgressRows == 0 && progress && progress->Check()) return 2;
  }
  // What the stream still buffers is converted now, so that its state tells.
  lines.flush();
  // The line stream has to be flushed first, since its flush can still push characters into out.
  // Both states count in the result, because a failure may show in either stream.
  out.flush();
  return out.good() && lines.good() ? 0 : 1;
}

}  // namespace Trevo

// ---------------------------------------------------------------------------------------
// The document's side

namespace {

// Carries the regional settings choice from one export to the next while the program runs. The
// other options are set anew from each call.
bool g_rememberedIgnoreRegional = false;

// A temporary file in the target's folder; empty when none can be made.
std::string TemporaryBeside(const std::string &target) {
  // mkstemp replaces the six X characters in place, so run.txt becomes something like
  // run.txt.Ab3dE9. Staying in the target's folder keeps both names on one file system, which the
  // later rename needs.
  std::string pattern = target + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return {};
  // The permissions a file made in the ordinary way would have.
  const mode_t mask = umask(0);
  // umask can be read only by setting it, so the old value is put back at once.
  umask(mask);
  // mkstemp creates the file readable and writable by its owner alone. With a mask of 022 this
  // gives it 0644.
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return pattern;
}

}  // namespace

// Takes the shared export options as they stand, so they must be filled in before the call, as
// ExportAsText does.
int DTrevoDocument::WriteDataAsText(IRecordData *data, std::wostream &out) {
  const DWORD timeFlags = mDataInfo ? mDataInfo->Display().timeFormat : 2;
  return Trevo::WriteDataAsText(data, out, Trevo::DataExportOptions::ForExport(),
                                Trevo::Host::Get(), timeFlags);
}

// Answers 0 when the file is in place and 1 on failure. A dismissed options dialog gives 2 while
// sampling is busy and 3 otherwise; 2 also stands for an export cancelled while writing. Text that
// cannot be converted is thrown as an XZEL instead, so callers must be ready for both.
int DTrevoDocument::ExportAsText(IRecordData *data, const ZEL::String &path,
                                 const ZEL::String &title, LONG channelLimit,
                                 const ZEL::Bitset &channels, ULONGLONG start, ULONGLONG end,
                                 bool selectionOnly, bool *writtenOk, bool noDialog) {
  if (writtenOk) *writtenOk = false;
  if (!mDataInfo) return 1;
  Host &services = Trevo::Host::Get();
  // A reference to the shared object, not a copy: the WriteDataAsText member fetches the same
  // object again and sees what is set here.
  Trevo::DataExportOptions &options = Trevo::DataExportOptions::ForExport();
  CComPtr<IRecordData> given = data;
  ZEL::Bitset own(channels);

  IAutoTrevoSelection *selection = mDataInfo->SelectionObject();
  VARIANT_BOOL has = VARIANT_FALSE;
  if (selection) selection->HasSelection(&has);
  ULONGLONG selStart = start, selEnd = end;
  DataSpaceId space;
  if (has) {
    selection->GetDataSpace(&space);
    CComPtr<IRecordData> selected = SpaceData(space);
    TickPosition a, b;
    selection->GetRange(&a, &b);
    // Packed like every position here: block 1, offset 500 becomes 0x00000001000001F4.
    selStart = ULONGLONG(DWORD(a.block)) << 32 | DWORD(a.offset);
    selEnd = ULONGLONG(DWORD(b.block)) << 32 | DWORD(b.offset);
    // The channels that hold data within the selection's records and are selected.
    ZEL::Bitset held;
    if (selected) {
      for (LONG c = 0; c < channelLimit; ++c) {
        SHORT any = 0;
        // Stops at the first record that holds data for the channel, since one is enough to
        // include it.
        for (DWORD r = DWORD(a.block); r <= DWORD(b.block) && !any; ++r)
          selected->HasChannelData(0xC0000000, r, DWORD(c), &any);
        VARIANT_BOOL picked = VARIANT_FALSE;
        selection->IsChannelSelected(c, &picked);
        held.SetBit(ULONG(c), any != 0 && picked != VARIANT_FALSE);
      }
    }
    // Replaces the given channels whenever a selection exists, even if the exported range is the
    // caller's. The caller's set remains available as secondaryChannels.
    own = held;
  }
  // Set from each call: an earlier export's choice does not linger.
  options.currentSelection = selectionOnly && has;
  options.ignoreRegionalSettings = g_rememberedIgnoreRegional;
  options.channelLimit = channelLimit;
  options.channels = own;
  options.secondaryChannels = channels;
  options.rangeStart = options.currentSelection ? selStart : start;
  options.rangeEnd = options.currentSelection ? selEnd : end;

  if (!noDialog && services.RunTextOptionsDialog(*mDataInfo, title, options) != IDOK) {
    VARIANT_BOOL busy = VARIANT_FALSE;
    mDataInfo->AutoInterface()->IsBusySampling(0, &busy);
    // The choice is remembered even when the dialog was dismissed.
    g_rememberedIgnoreRegional = options.ignoreRegionalSettings;
    return busy != VARIANT_FALSE ? 2 : 3;
  }

  // The rows go to a file beside the target, which takes its place only when whole: a
  // failed or cancelled export leaves an existing file as it was.
  const std::string target = path.ToUtf8();
  const std::string temporary = TemporaryBeside(target);
  std::wofstream out;
  if (!temporary.empty()) out.open(temporary, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    if (!temporary.empty()) std::remove(temporary.c_str());
    services.ReportError(Trevo::kStringWriteError);
    return 1;
  }
  g_rememberedIgnoreRegional = options.ignoreRegionalSettings;

  bool failed = false;
  Trevo::TranslationFailure_codecvt *facet = nullptr;
  if (options.ignoreRegionalSettings) {
    facet = new Trevo::TranslationFailure_codecvt("C", &failed);
    out.imbue(std::locale(std::locale::classic(), facet));
  } else {
    try {
      // An empty name means the locale of the user's environment. If that names one the system
      // does not have, the constructor throws and the plain "C" conversion is used.
      facet = new Trevo::TranslationFailure_codecvt("", &failed);
    } catch (const std::runtime_error &) {
      facet = new Trevo::TranslationFailure_codecvt("C", &failed);
    }
    out.imbue(std::locale(out.getloc(), facet));
  }

  CComPtr<IRecordData> source = given;
  // A selection may lie in another data space than the data passed in, so its rows are read from
  // its own space.
  if (options.currentSelection) source = SpaceData(space);
  // The file buffer reports a text it cannot convert by throwing: the stream failed.
  int result = 1;
  bool good = false;
  try {
    result = WriteDataAsText(source, out);
    out.flush();
    good = out.good();
  } catch (const std::ios_base::failure &) {
    // An exception inside WriteDataAsText leaves result at its initial 1. One from the flush after
    // it finds result 0, which has to become a failure so the file is not renamed.
    if (result == 0) result = 1;
  }
  try {
    out.close();
  } catch (const std::ios_base::failure &) {
    good = false;
  }
  if (result != 0 || !good) {
    std::remove(temporary.c_str());
    // Raised only after the temporary file is gone, so the exception leaves nothing behind.
    if (result != 0 && failed)
      throw XZEL(services.LoadText(Trevo::kStringRegionalSettings), Trevo::kErrRegionalSettings);
    if (writtenOk) *writtenOk = good;
    return result != 0 ? result : 1;
  }
  // The rename replaces an existing target in one step, so a reader sees either the old file or
  // the whole new one. If it fails, the old file stays and only the temporary one is removed.
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    services.ReportError(Trevo::kStringWriteError);
    return 1;
  }
  if (writtenOk) *writtenOk = true;
  return 0;
}
