/*
 * Supplies the find kinds: extremes and limit crossings in data values, fixed places, moves in
 * time, comments and event markers. A kind's number indexes the defaults, the kKinds table and the
 * class objects alike, so their orders must agree. A class object makes an instance through
 * NewKind, and the instance starts with a copy of the current defaults; a stream, a settings text
 * or a dialog may then change them before Find uses them. ReadDialog also stores its values as
 * defaults, so later instances start from them until ResetDefaults. SearchData carries the value
 * searches across records.
 */
#include "analysis/find/findkinds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/vekids.h"
#include "platform/base/saturate.h"
#include "analysis/find/commentsearch.h"
#include "analysis/find/find_res.h"
#include "analysis/find/findsettings.h"
#include "data/enums/bufferedreader.h"
#include "data/enums/enumkernels.h"
#include "data/pages/pageinterfaces.h"
#include "data/recording/datapositions.h"
#include "framework/uiservices/progressclass.h"
#include "framework/vekcore.h"
#include "messages/values/valueio.h"
#include "platform/base/wcrt.h"
#include "platform/com/oleauto.h"
#include "platform/controls/stdctrl.h"
#include "platform/resources/resources.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "utility/text/resstring.h"

namespace Trevo {

namespace {

constexpr DWORD kAllKinds = 0xC0000000;
constexpr DWORD kUserUnitsKind = 0xC0002000;
constexpr DWORD kNoRecord = 0x7FFFFFFF;
constexpr LONG kEndTick = 0x7FFFFFFF;
// Characters without the terminator, hence the + 1 on the buffer that reads them.
constexpr int kEditChars = 19;

DWORD RecordOf(ULONGLONG p) { return DWORD(p >> 32); }
DWORD TickOf(ULONGLONG p) { return DWORD(p); }
ULONGLONG Pack(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }

DWORD NumRecords(IRecordData *data) {
  DWORD n = 0;
  if (data) data->GetNumRecords(kAllKinds, &n);
  return n;
}
LONG RecordLength(IRecordData *data, DWORD record) {
  LONG n = 0;
  if (data) data->GetRecordLength(kAllKinds, record, &n);
  return n;
}

// ---- Defaults

struct Defaults {
  FindKindSettings values[kFindKindCount];
};
// One set for the whole process, built on first use. Nothing here locks it.
Defaults &TheDefaults() {
  static Defaults defaults;
  return defaults;
}

// ---- The kinds' table

struct KindInfo {
  const WCHAR *className;
  const WCHAR *scriptName;
  UINT display;
  UINT category;
  UINT forward;
  UINT backward;  // 0: one text for both directions
  // Null for a kind without settings to edit; GetDialogTemplate then reports success with no
  // resource.
  const WCHAR *dialog;
  LONG flags;
  // The display text holds a %1, which GetDisplayName replaces with the word for a page or a
  // block.
  bool blockName;
};

// Row n describes kind n, so a row may not be moved or inserted without changing the kind numbers
// and the list in AllClasses to match.
const KindInfo kKinds[kFindKindCount] = {
    {u"FindLocalMax", u"Local maxima", IDS_FIND_LOCAL_MAXIMA, IDS_FIND_DATA, 19357, 19358,
     u"SubDlgTest", 0x81, false},
    {u"FindLocalMin", u"Local minima", IDS_FIND_LOCAL_MINIMA, IDS_FIND_DATA, 19359, 19360,
     u"SubDlgTest", 0x81, false},
    {u"FindDataAbove", u"Data above", IDS_FIND_DATA_ABOVE, IDS_FIND_DATA, 19373, 19374,
     u"DataAboveBelowDialog", 0x81, false},
    {u"FindDataBelow", u"Data below", IDS_FIND_DATA_BELOW, IDS_FIND_DATA, 19375, 19376,
     u"DataAboveBelowDialog", 0x81, false},
    {u"FindStartOfFile", u"Start of file", IDS_FIND_START_OF_FILE, IDS_FIND_GO, 19361, 0, nullptr,
     0xA4, false},
    {u"FindEndOfFile", u"End of file", IDS_FIND_END_OF_FILE, IDS_FIND_GO, 19362, 0, nullptr, 0xA2,
     false},
    {u"FindStartOfRecord", u"Start of this block", IDS_FIND_START_OF_THIS, IDS_FIND_GO, 19363, 0,
     nullptr, 0xE4, true},
    {u"FindEndOfRecord", u"End of this block", IDS_FIND_END_OF_THIS, IDS_FIND_GO, 19364, 0, nullptr,
     0xE2, true},
    {u"FindStartOfNextRecord", u"Start of next block", IDS_FIND_START_OF_NEXT, IDS_FIND_GO, 19366,
     0, nullptr, 0xE2, true},
    {u"FindEndOfPreviousRecord", u"End of previous block", IDS_FIND_END_OF_PREVIOUS, IDS_FIND_GO,
     19365, 0, nullptr, 0xA4, true},
    {u"FindMoveForward", u"Move forward", IDS_FIND_MOVE_FORWARD, IDS_FIND_GO, 19367, 0,
     u"FindMoveDialog", 0xA2, false},
    {u"FindMoveBackward", u"Move backward", IDS_FIND_MOVE_BACKWARD, IDS_FIND_GO, 19368, 0,
     u"FindMoveDialog", 0xA4, false},
    {u"FindComment", u"Search for comment", IDS_FIND_COMMENT, IDS_FIND_COMMENT_CATEGORY, 19369,
     19372, u"FindCommentDialog", 0x01, false},
    {u"FindEventMarker", u"Search for event marker", IDS_FIND_MARKER, IDS_FIND_MARKER_CATEGORY,
     19384, 19385, u"FindEventMarkerDialog", 0x01, false},
};

// A string-table text, read once and kept for the run.
const ZEL::String &Text(UINT id) {
  // A map keeps its elements in place while others are added, so the references handed out stay
  // valid.
  static std::map<UINT, ZEL::String> texts;
  auto it = texts.find(id);
  if (it == texts.end()) it = texts.emplace(id, ZEL::GetResString(nullptr, id, false)).first;
  return it->second;
}

ZEL::String ReplaceToken(const ZEL::String &format, const ZEL::String &value) {
  return ZEL::String::ReplaceAll(format, u"%1", value);
}

// ---- Dialog text

ZEL::String EditText(HWND dialog, int id) {
  WCHAR buffer[kEditChars + 1] = {};
  GetDlgItemTextW(dialog, id, buffer, kEditChars + 1);
  return ZEL::String(buffer);
}
void SetEditNumber(HWND dialog, int id, double value) {
  std::u16string text = FindFormatLocal(value);
  if (text.size() > size_t(kEditChars)) text.resize(kEditChars);
  SetDlgItemTextW(dialog, id, text.c_str());
}
// A number typed in the application's number format (where the user reads it), else 0 as
// the C library would give.
double ReadEditNumber(HWND dialog, int id) {
  const ZEL::String text = EditText(dialog, id);
  double value = 0;
  // Text that is no number comes back as 0, which callers cannot tell from a typed 0.
  if (FindParseLocal(text.ToStdWString(), value)) return value;
  return 0;
}

// ---- The base

class FindBase : public qv::HeapObject<ITrevoFind> {
 public:
  // The defaults are copied here, so changing them later does not touch instances that already
  // exist.
  explicit FindBase(WORD n) : m_n(n), m_settings(TheDefaults().values[n]) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ITrevoFind, IPersistObject>(this, iid, out);
  }
  // The base reads and writes nothing, which suits the kinds without settings; the kinds with
  // settings override both.
  STDMETHODIMP Load(IBinInStream *) override { return S_OK; }
  STDMETHODIMP Save(IBinOutStream *) override { return S_OK; }
  STDMETHODIMP GetClassId(DWORD *id) override {
    if (!id) return E_POINTER;
    return FindClassObject(m_n)->GetClassId(id);
  }
  STDMETHODIMP InitDialog(HWND) override { return S_OK; }
  STDMETHODIMP ReadDialog(HWND) override { return S_OK; }
  // S_FALSE says that the message was not handled here.
  STDMETHODIMP OnDialogCommand(HWND, UINT, WPARAM, LPARAM) override { return S_FALSE; }
  STDMETHODIMP SetFindData(const WCHAR *) override { return S_OK; }
  STDMETHODIMP GetFindData(BSTR *) override { return S_OK; }

  WORD Number() const { return m_n; }
  FindKindSettings &Settings() { return m_settings; }

 protected:
  // Writes settings into *text (freeing what it held; empty gives null).
  static HRESULT PutText(BSTR *text, const FindSettings &settings) {
    if (!text) return E_POINTER;
    // The old string is freed, so *text must be null or a valid BSTR on entry, not an
    // uninitialised pointer. Callers that want its contents must read them before this call.
    SysFreeString(*text);
    *text = nullptr;
    const ZEL::String written = FindSettingsWriter(settings);
    if (!written.IsEmpty()) *text = SysAllocStringLen(written.c_str(), written.length());
    return S_OK;
  }
  FindKindSettings &Default() { return TheDefaults().values[m_n]; }

  WORD m_n;
  FindKindSettings m_settings;
};

// ---- Data finds

// The value tests of the data searches: Reset at the start of each record; Test true when
// the search ends, with *hit the tick found.

bool Finite(float v) { return std::isfinite(v); }

// Finds a peak that stands out by more than e on both sides. It waits until a value exceeds the
// lowest seen by more than e, then follows the highest value until one falls more than e below it.
// With e = 2 and the values 5, 3, 4, 6, 7, 4, the 6 arms the test (6 - 2 > 3), the 7 becomes the
// peak, and the last 4 ends the search (7 > 4 + 2). The hit is the tick of the 7, not of the 4.
struct MaxTest {
  explicit MaxTest(float e) : e(e) {}
  void Reset() {
    armed = false;
    // Starting at the far ends of the float range lets the first finite value replace low,
    // whatever it is.
    low = 3.4028235e38f;
    peak = -3.4028235e38f;
    candidate = -1;
  }
  bool Test(float t, LONG tick, LONG *hit) {
    // NaN and infinite samples are passed over, so they neither arm the test nor become a peak.
    if (!Finite(t)) return false;
    if (!armed) {
      low = std::min(low, t);
      if (t - e > low) {
        armed = true;
        // With e not negative the arming value lies above low, so the block below takes that same
        // value as the first candidate.
        peak = low;
      }
    }
    if (armed) {
      if (t > peak) {
        candidate = tick;
        peak = t;
      }
      if (peak > t + e) {
        *hit = candidate;
        return true;
      }
    }
    return false;
  }
  float e;
  bool armed = false;
  float low = 0, peak = 0;
  LONG candidate = -1;
};

// The mirror of MaxTest. With e = 2 and the values 1, 5, 4, 2, 1, 4, the 2 arms the test (5 > 2 +
// 2), the second 1 becomes the trough, and the last 4 ends the search (1 < 4 - 2) with the tick of
// that 1 as the hit.
struct MinTest {
  explicit MinTest(float e) : e(e) {}
  void Reset() {
    armed = false;
    high = -3.4028235e38f;
    trough = 3.4028235e38f;
    candidate = -1;
  }
  bool Test(float t, LONG tick, LONG *hit) {
    if (!Finite(t)) return false;
    if (!armed) {
      high = std::max(high, t);
      if (high > t + e) {
        armed = true;
        trough = high;
      }
    }
    if (armed) {
      if (t < trough) {
        candidate = tick;
        trough = t;
      }
      if (trough < t - e) {
        *hit = candidate;
        return true;
      }
    }
    return false;
  }
  float e;
  bool armed = false;
  float high = 0, trough = 0;
  LONG candidate = -1;
};

// The arming of the limit kinds is kept across records.
struct LimitTest {
  LimitTest(double limit, bool above) : limit(limit), above(above) {}
  // Left empty on purpose of the rule above: a value within the limit at the end of one record
  // lets the first value of the next record be a hit.
  void Reset() {}
  // Finds a crossing, not just a value beyond the limit: a value that is not beyond must come
  // first. Above a limit of 10, the values 12, 11, 9, 10, 13 give the 13, since 12 and 11 come
  // before the test is armed by the 9, and 10 is not greater than 10.
  bool Test(float value, LONG tick, LONG *hit) {
    const double t = value;
    const bool beyond = above ? t > limit : t < limit;  // false for NaN
    if (!armed) {
      if (!beyond) armed = true;
      return false;
    }
    if (beyond) {
      *hit = tick;
      return true;
    }
    return false;
  }
  // Test over a run of values, the first at tick: once armed, a scan for the first value
  // beyond the float nearest the limit on the inside, which is beyond exactly when the value
  // is beyond the limit itself.
  bool TestRun(const float *values, ULONG count, LONG tick, LONG *hit) {
    ULONG i = 0;
    // Test cannot report a hit while unarmed, so this loop just looks for the arming value and
    // stops behind it.
    for (; i < count && !armed; ++i)
      if (Test(values[i], tick + LONG(i), hit)) return true;
    if (i == count) return false;
    const size_t at = EnumKernels::FirstBeyond(values + i, count - i, Inside(), above);
    // A result equal to the length of the scanned stretch means that nothing was beyond the limit.
    if (at == count - i) return false;
    *hit = tick + LONG(i + at);
    return true;
  }
  double limit;
  bool above;
  bool armed = false;

 private:
  // The largest float not above the limit (above), or the smallest not below it.
  float Inside() const {
    // Rounding to float can land on the wrong side of the limit. For a limit of 0.1 above,
    // float(0.1) is about 0.1000000015, a value that is itself beyond the limit and would be
    // missed by a strict comparison with itself; one float lower, it is found.
    float f = float(limit);
    if (above && double(f) > limit) f = std::nextafter(f, -INFINITY);
    if (!above && double(f) < limit) f = std::nextafter(f, INFINITY);
    return f;
  }
};

// Test over a run of values, the first at tick, for the tests without a run form.
template <class ValueTest>
bool TestRun(ValueTest &test, const float *values, ULONG count, LONG tick, LONG *hit) {
  // Chosen at compile time: LimitTest has a TestRun of its own, while MaxTest and MinTest are fed
  // value by value.
  if constexpr (requires { test.TestRun(values, count, tick, hit); }) {
    return test.TestRun(values, count, tick, hit);
  } else {
    for (ULONG i = 0; i < count; ++i)
      if (test.Test(values[i], tick + LONG(i), hit)) return true;
    return false;
  }
}

// The walk's progress: one step for every kSearchChunk values; a long search shows it, and
// stops once the user cancels.
constexpr LONG kSearchChunk = 1 << 16;

// Estimates the ticks ahead: forward from the start to the end of the data, backward from the
// start to its beginning. 200000 ticks make 200000 / 65536 + 1 = 4 steps. Without a progress class
// the result is null and the search runs without steps.
CComPtr<IProgress> SearchProgress(IRecordData *data, ULONGLONG start, bool forward) {
  const DWORD n = NumRecords(data);
  const DWORD first = RecordOf(start);
  LONGLONG ticks = 0;
  if (forward) {
    for (DWORD r = first; r < n; ++r) ticks += std::max<LONG>(RecordLength(data, r), 0);
    // The subtraction is capped at the sum, so a start tick beyond the data leaves 0 and not a
    // negative count.
    ticks -= std::min<LONGLONG>(ticks, TickOf(start));
  } else {
    for (DWORD r = 0; r < first && r < n; ++r) ticks += std::max<LONG>(RecordLength(data, r), 0);
    ticks += first < n ? std::min<LONG>(LONG(TickOf(start)), RecordLength(data, first)) : 0;
  }
  CComPtr<IProgress> progress;
  IProgressClass *maker = VEK::GetProgressClass();
  if (!maker) return progress;
  const LONG steps = LONG(std::min<LONGLONG>(ticks / kSearchChunk + 1, 0x7FFFFFFF));
  const ZEL::String caption = Text(IDS_FIND_DATA);
  maker->CreateProgress(steps, caption.AsInterface(), nullptr, TRUE, &progress.p);
  return progress;
}

// Takes the records one after another from start, gives each a new enumerator and feeds its values
// to test until it reports a hit. Direction 1 is forward; anything else runs backward. The result
// is kFound with *found set, kNotFound when the records run out, or kSearchCancelled.
template <class ValueTest>
HRESULT SearchData(IRecordData *data, DWORD channel, LONG direction, ULONGLONG start, DWORD kind,
                   ValueTest &test, ULONGLONG *found) {
  if (RecordOf(start) == kNoRecord || !data || !found) return kNotFound;
  CComPtr<IZELRecordTransitioner> transitioner;
  data->QueryInterface(IID_IZELRecordTransitioner, reinterpret_cast<void **>(&transitioner.p));
  const DWORD n = NumRecords(data);
  const bool forward = direction == 1;
  ULONGLONG position = start;
  const CComPtr<IProgress> progress = SearchProgress(data, start, forward);
  // Just the forward walk reads into this buffer; the backward walk has a buffered reader of its
  // own.
  std::vector<float> run(forward ? 4096 : 0);
  LONG untilStep = kSearchChunk;
  // False once the user cancelled.
  const auto goOn = [&]() {
    if (--untilStep > 0) return true;
    untilStep = kSearchChunk;
    return !progress || progress->Step() == S_OK;
  };
  for (;;) {
    const DWORD record = RecordOf(position);
    // The data's enumerators start at most at the record's end.
    const LONG length = RecordLength(data, record);
    // Also cuts the kEndTick set by the backward step below down to the record's real length.
    if (LONG(TickOf(position)) > length) position = Pack(record, DWORD(std::max<LONG>(length, 0)));
    // Maxima and minima start afresh here, so a rise in one record and a fall in the next do not
    // make a peak.
    test.Reset();
    IEnumFloatEx *made = nullptr;
    // A record whose enumerator cannot be made is skipped, and the walk goes on to the next one.
    if (SUCCEEDED(data->MakeFloatEnum(kind, channel, position, kEndTick, nullptr, &made)) && made) {
      LONG hit = -1;
      if (forward) {
        // Forward the values come in order, one tick each, read in long runs until a read
        // brings none.
        CComPtr<IEnumFloatEx> source;
        source.Attach(made);
        LONG tick = 0;
        // The tick of the first value comes from the enumerator, and the count runs on from there.
        source->GetPosition(&tick);
        for (;;) {
          ULONG got = 0;
          source->Next(ULONG(run.size()), run.data(), &got);
          if (got == 0) break;
          got = std::min<ULONG>(got, ULONG(run.size()));
          // Stretches between the progress steps are tested whole; a step comes before the
          // value it falls on.
          for (ULONG i = 0; i < got;) {
            // The value that completes a chunk is kept out of the run. With full reads of 4096,
            // fifteen reads leave untilStep at 4096, so the sixteenth tests 4095 values as a run,
            // takes the step, and then tests its last value alone.
            const ULONG free = std::min<ULONG>(got - i, ULONG(untilStep - 1));
            if (TestRun(test, run.data() + i, free, tick, &hit)) {
              *found = Pack(record, DWORD(hit));
              return kFound;
            }
            i += free;
            tick += LONG(free);
            untilStep -= LONG(free);
            // Reaching the end of the read before the step is due means fetching more values, with
            // untilStep carried over.
            if (i == got) break;
            if (!goOn()) return kSearchCancelled;
            if (test.Test(run[i], tick, &hit)) {
              *found = Pack(record, DWORD(hit));
              return kFound;
            }
            ++i;
            ++tick;
          }
        }
      } else {
        BufferedFloatEnumerator reader(made);
        // Gives back the reference from MakeFloatEnum while the reader is still in use, so the
        // reader must hold one of its own.
        made->Release();
        // Begins with the value at the position if there is one; at the record's end there is none
        // ahead, so it steps back first.
        bool more = reader.HasUnread() || reader.StepBack();
        while (more) {
          if (!goOn()) return kSearchCancelled;
          const LONG tick = reader.SamplePosition();
          if (test.Test(reader.Peek(), tick, &hit)) {
            *found = Pack(record, DWORD(hit));
            return kFound;
          }
          // Tick 0 is the record's first value, so the walk ends there without another step back.
          more = tick > 0 && reader.StepBack();
        }
      }
    }
    if (forward) {
      if (transitioner) {
        // position goes in as the place left and comes back as the place to go on from. A failure
        // or the no-record value ends the search.
        if (FAILED(transitioner->NextRecord(kAllKinds, 0, &position)) ||
            RecordOf(position) == kNoRecord)
          return kNotFound;
      } else {
        if (record + 1 >= n) return kNotFound;
        position = Pack(record + 1, 0);
      }
    } else {
      // Checked first, as record - 1 would wrap around for record 0.
      if (record == 0) return kNotFound;
      if (transitioner) {
        if (FAILED(transitioner->PreviousRecord(kAllKinds, 0, &position)) ||
            RecordOf(position) == kNoRecord)
          return kNotFound;
      } else {
        // The length of the previous record is not looked up here; the start of the loop cuts this
        // tick to it.
        position = Pack(record - 1, DWORD(kEndTick));
      }
    }
  }
}

// Local maxima and minima.
class FindDataBase : public FindBase {
 public:
  using FindBase::FindBase;

  STDMETHODIMP Load(IBinInStream *in) override {
    if (!in) return E_POINTER;
    WORD version = 0;
    double value = 0;
    if (!msgio::ReadU16(in, version) || !msgio::ReadValue(in, value)) return E_FAIL;
    // Version 1 streams hold twice the threshold: a stored 0.1 is read as 0.05.
    if (version == 1) value /= 2;
    m_settings.noiseThreshold = value;
    // Comes after the assignment, so an instance that reports a newer version has already taken
    // the value.
    if (version >= 3) return ZEL_E_NEWERVERSION;
    return S_OK;
  }
  STDMETHODIMP Save(IBinOutStream *out) override {
    if (!out) return E_POINTER;
    // Version 2 marks the threshold as stored undoubled, matching what Load halves and does not
    // halve.
    msgio::WriteU16(out, 2);
    msgio::WriteValue(out, m_settings.noiseThreshold);
    return msgio::Good(out) ? S_OK : E_FAIL;
  }
  STDMETHODIMP Find(IAutoTrevoDoc *, IRecordData *data, DWORD channel, LONG direction,
                    ULONGLONG start, ULONGLONG *found, DataSpaceId *) override {
    // The threshold is a fraction and is scaled to the sample values: 0.05 gives an e of 3200.
    const float e = float(m_settings.noiseThreshold * 64000.0);
    if (m_n == kFindLocalMax) {
      MaxTest max(e);
      return SearchData(data, channel, direction, start, kAllKinds, max, found);
    }
    MinTest min(e);
    return SearchData(data, channel, direction, start, kAllKinds, min, found);
  }
  STDMETHODIMP InitDialog(HWND dialog) override {
    // The dialog shows the fraction as a percentage, so 0.05 appears as 5; ReadDialog divides by
    // 100 again.
    SetEditNumber(dialog, IDC_FIND_THRESHOLD, m_settings.noiseThreshold * 100);
    return S_OK;
  }
  STDMETHODIMP ReadDialog(HWND dialog) override {
    m_settings.noiseThreshold = ReadEditNumber(dialog, IDC_FIND_THRESHOLD) / 100;
    Default().noiseThreshold = m_settings.noiseThreshold;
    return S_OK;
  }
  STDMETHODIMP OnDialogCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM) override {
    if (message != WM_COMMAND || LOWORD(wParam) != IDC_FIND_THRESHOLD ||
        HIWORD(wParam) != EN_KILLFOCUS)
      return S_FALSE;
    // When the field loses the focus its number is brought into 0 to 90 and written back, so 120
    // turns into 90 and text that is no number into 0.
    const double value = std::clamp(ReadEditNumber(dialog, IDC_FIND_THRESHOLD), 0.0, 90.0);
    SetEditNumber(dialog, IDC_FIND_THRESHOLD, value);
    return S_OK;
  }
  STDMETHODIMP SetFindData(const WCHAR *text) override {
    FindSettingsGetDouble(FindSettingsReader(text ? text : u""), u"NoiseThreshold",
                          m_settings.noiseThreshold);
    return S_OK;
  }
  STDMETHODIMP GetFindData(BSTR *text) override {
    if (!text) return E_POINTER;
    // Starts from the settings already in *text, so entries of other names survive. The other
    // kinds begin with empty settings and replace the text whole.
    FindSettings settings = FindSettingsReader(*text ? ZEL::String(*text) : ZEL::String());
    for (auto it = settings.begin(); it != settings.end();) {
      // Removes the entry in whatever letter case it was written, so that an old spelling does not
      // stay beside the new one.
      if (FindLowerCase(it->first) == u"noisethreshold")
        it = settings.erase(it);
      else
        ++it;
    }
    settings[u"NoiseThreshold"] = FindFormatClassic(m_settings.noiseThreshold);
    return PutText(text, settings);
  }
};

class FindLimit : public FindBase {
 public:
  using FindBase::FindBase;
  bool Above() const { return m_n == kFindDataAbove; }

  STDMETHODIMP Load(IBinInStream *in) override {
    if (!in) return E_POINTER;
    WORD version = 0;
    double value = 0;
    if (!msgio::ReadU16(in, version) || !msgio::ReadValue(in, value)) return E_FAIL;
    // The version is read to get past it but changes nothing; the value has the same form whatever
    // it says.
    m_settings.limit = float(value);
    return S_OK;
  }
  STDMETHODIMP Save(IBinOutStream *out) override {
    if (!out) return E_POINTER;
    msgio::WriteU16(out, 1);
    msgio::WriteValue(out, double(m_settings.limit));
    return msgio::Good(out) ? S_OK : E_FAIL;
  }
  STDMETHODIMP Find(IAutoTrevoDoc *, IRecordData *data, DWORD channel, LONG direction,
                    ULONGLONG start, ULONGLONG *found, DataSpaceId *) override {
    // A new test is unarmed, so a search that starts among values beyond the limit first has to
    // see one that is not.
    LimitTest test(double(m_settings.limit), Above());
    return SearchData(data, channel, direction, start, kUserUnitsKind, test, found);
  }
  STDMETHODIMP InitDialog(HWND dialog) override {
    SetDlgItemTextW(dialog, IDC_FIND_LIMIT_LABEL,
                    Text(Above() ? IDS_FIND_ABOVE_LABEL : IDS_FIND_BELOW_LABEL).c_str());
    SetEditNumber(dialog, IDC_FIND_LIMIT, double(m_settings.limit));
    return S_OK;
  }
  STDMETHODIMP ReadDialog(HWND dialog) override {
    m_settings.limit = float(ReadEditNumber(dialog, IDC_FIND_LIMIT));
    Default().limit = m_settings.limit;
    return S_OK;
  }
  // Written in the classic form; read in the classic form when the whole value is a number
  // there, else in the application's number format (texts written with its separator).
  STDMETHODIMP SetFindData(const WCHAR *text) override {
    const std::u16string value =
        FindSettingsLookupNoCase(FindSettingsReader(text ? text : u""), u"Limit").ToStdWString();
    double v = 0;
    // When neither form can be read, the limit keeps its value.
    if (FindParseClassicWhole(value, v) || FindParseLocal(value, v)) m_settings.limit = float(v);
    return S_OK;
  }
  STDMETHODIMP GetFindData(BSTR *text) override {
    FindSettings settings;
    settings[u"Limit"] = FindFormatClassic(double(m_settings.limit));
    return PutText(text, settings);
  }
};

// ---- Positional finds

bool IsPages(const DataSpaceId &space) { return space.id == VEKIds::DataSpacePages; }

// Null without a document or a selection; callers test just the result.
CComPtr<IAutoTrevoSelection> SelectionOf(IAutoTrevoDoc *document) {
  CComPtr<IAutoTrevoSelection> selection;
  if (document) document->GetSelection(&selection.p);
  return selection;
}

// The page data of the document, and its page face.
bool PageData(IAutoTrevoDoc *document, CComPtr<IRecordData> &records,
              CComPtr<IZELPageData> &pages) {
  if (!document) return false;
  const DataKindRecord kind{VEKIds::DataSpacePages, 0};
  if (FAILED(document->GetRecordDataOfKind(0, &kind, &records.p)) || !records) return false;
  return SUCCEEDED(
             records->QueryInterface(IID_IZELPageData, reinterpret_cast<void **>(&pages.p))) &&
         pages;
}

// Handles the fixed places. Channel and direction are ignored, because the kind itself says where
// to go.
class FindPlace : public FindBase {
 public:
  using FindBase::FindBase;

  STDMETHODIMP Find(IAutoTrevoDoc *document, IRecordData *data, DWORD, LONG, ULONGLONG start,
                    ULONGLONG *found, DataSpaceId *space) override {
    if (!found) return E_POINTER;
    // Answered before data or start is looked at, so it succeeds even for an empty recording.
    if (m_n == kFindStartOfFile) {
      *found = 0;
      return kFound;
    }
    const DWORD n = NumRecords(data);
    if (m_n == kFindEndOfFile) {
      // Without records, n - 1 would wrap around to a huge record number.
      if (n == 0) return kNotFound;
      *found = Pack(n - 1, DWORD(RecordLength(data, n - 1)));
      return kFound;
    }
    // Comes after the two file kinds, which do not depend on the start and so work without a valid
    // one.
    if (RecordOf(start) == kNoRecord) return kNotFound;
    const bool pages = IsPages(FindGetViewDataSpace(document));
    const DWORD record = RecordOf(start);
    switch (m_n) {
      case kFindStartOfRecord:
      case kFindEndOfRecord: {
        if (pages) {
          ULONGLONG s = 0, e = 0;
          // No space is passed in, so the selection's own data space decides how start is read.
          if (!FindPageExtent(document, start, nullptr, space, &s, &e)) return kNotFound;
          *found = m_n == kFindStartOfRecord ? s : e;
          return kFound;
        }
        *found = m_n == kFindStartOfRecord ? Pack(record, 0)
                                           : Pack(record, DWORD(RecordLength(data, record)));
        return kFound;
      }
      case kFindEndOfPreviousRecord:
      case kFindStartOfNextRecord: {
        const bool next = m_n == kFindStartOfNextRecord;
        if (pages) return PageStep(document, start, next, found, space);
        if (next) {
          if (record + 1 >= n) return kNotFound;
          *found = Pack(record + 1, 0);
        } else {
          if (record == 0) return kNotFound;
          *found = Pack(record - 1, DWORD(RecordLength(data, record - 1)));
        }
        return kFound;
      }
      default:
        return kNotFound;
    }
  }

 private:
  // Goes to the start of the next page or the end of the previous one. The record half of start is
  // taken as the page number; the target's trigger and source record give the position from which
  // FindPageExtent works out the edge.
  static HRESULT PageStep(IAutoTrevoDoc *document, ULONGLONG start, bool next, ULONGLONG *found,
                          DataSpaceId *space) {
    CComPtr<IRecordData> records;
    CComPtr<IZELPageData> pages;
    if (!PageData(document, records, pages)) return kNotFound;
    const DWORD page = RecordOf(start);
    const DWORD count = NumRecords(records);
    DWORD target;
    if (next) {
      // The first test covers a page number of 0xFFFFFFFF, for which page + 1 would wrap to 0 and
      // pass the second.
      if (page >= count || page + 1 >= count) return kNotFound;
      target = page + 1;
    } else {
      if (page == 0) return kNotFound;
      target = page - 1;
    }
    // A page addressed by number alone: all ones in the upper half, the page in the lower.
    const ULONGLONG id = ULONGLONG(0xFFFFFFFF) << 32 | target;
    ULONGLONG trigger = 0;
    double period = 0;
    LONG holder = 0, subPages = 0;
    SHORT several = 0;
    pages->GetTriggerPosition(id, &trigger, &period);
    pages->GetSourceRecord(id, &holder);
    pages->GetNumSubPages(0, LONG(target), &subPages, &several);
    const ULONGLONG position = Pack(DWORD(holder), TickOf(trigger));
    // The space follows the target page's own sub-page count, not the selection's space.
    const DataSpaceId shown{subPages > 1 ? VEKIds::DataSpacePages : VEKIds::DataSpaceRecords, 0, 0};
    ULONGLONG s = 0, e = 0;
    if (!FindPageExtent(document, position, &shown, space, &s, &e)) return kNotFound;
    *found = next ? s : e;
    return kFound;
  }
};

// Moves the start by a time. Where the time is too short to change the position, both directions
// fall back to one tick counted over the whole data, so a nonzero amount does not get stuck.
class FindMove : public FindBase {
 public:
  using FindBase::FindBase;

  STDMETHODIMP Load(IBinInStream *in) override {
    if (!in) return E_POINTER;
    WORD version = 0;
    double value = 0;
    if (!msgio::ReadU16(in, version) || !msgio::ReadValue(in, value)) return E_FAIL;
    m_settings.amountToMove = value;
    return S_OK;
  }
  STDMETHODIMP Save(IBinOutStream *out) override {
    if (!out) return E_POINTER;
    msgio::WriteU16(out, 1);
    msgio::WriteValue(out, m_settings.amountToMove);
    return msgio::Good(out) ? S_OK : E_FAIL;
  }
  STDMETHODIMP Find(IAutoTrevoDoc *, IRecordData *data, DWORD, LONG, ULONGLONG start,
                    ULONGLONG *found, DataSpaceId *) override {
    if (!found) return E_POINTER;
    if (RecordOf(start) == kNoRecord || !data) return kNotFound;
    const double amount = m_settings.amountToMove;
    ULONGLONG moved = start;
    SHORT stopped = 0, edge = 0;
    if (m_n == kFindMoveForward) {
      double period = 0;
      // A failed, zero, negative, NaN or infinite interval is replaced by 0.001, so that the max
      // below has a usable lower bound.
      if (FAILED(data->GetTickInterval(kAllKinds, RecordOf(start), &period)) || !(period > 0) ||
          !std::isfinite(period))
        period = 0.001;
      // Moves at least one tick interval: with an interval of 0.001, an amount of 0.0002 or 0
      // moves by 0.001.
      const HRESULT hr = ZELData::OffsetPositionByTime(data, kAllKinds, std::max(period, amount),
                                                       &moved, &stopped, &edge);
      if (FAILED(hr) || stopped || edge) return kNotFound;
      // Rounding can still give back the same position; then the next tick of the data is taken.
      if (moved == start && amount != 0) {
        LONGLONG tick = 0;
        if (FAILED(data->PositionToAbsoluteTick(start, &tick)) ||
            FAILED(data->AbsoluteTickToPosition(tick + 1, &moved)))
          return kNotFound;
      }
      *found = moved;
      return kFound;
    }
    const HRESULT hr =
        ZELData::OffsetPositionByTime(data, kAllKinds, -amount, &moved, &stopped, &edge);
    // Tested before stopped and edge, so a move that got nowhere is retried as a single tick back.
    // At tick 0 of the data there is nowhere to go, and the result is kNotFound.
    if (SUCCEEDED(hr) && moved == start && amount != 0) {
      LONGLONG tick = 0;
      if (FAILED(data->PositionToAbsoluteTick(start, &tick)) || tick == 0 ||
          FAILED(data->AbsoluteTickToPosition(tick - 1, &moved)))
        return kNotFound;
      *found = moved;
      return kFound;
    }
    if (FAILED(hr) || stopped || edge) return kNotFound;
    *found = moved;
    return kFound;
  }
  STDMETHODIMP InitDialog(HWND dialog) override {
    SetEditNumber(dialog, IDC_FIND_MOVE_BY, m_settings.amountToMove);
    return S_OK;
  }
  STDMETHODIMP ReadDialog(HWND dialog) override {
    m_settings.amountToMove = ReadEditNumber(dialog, IDC_FIND_MOVE_BY);
    Default().amountToMove = m_settings.amountToMove;
    return S_OK;
  }
  STDMETHODIMP SetFindData(const WCHAR *text) override {
    FindSettingsGetDouble(FindSettingsReader(text ? text : u""), u"AmountToMove",
                          m_settings.amountToMove);
    return S_OK;
  }
  STDMETHODIMP GetFindData(BSTR *text) override {
    FindSettings settings;
    settings[u"AmountToMove"] = FindFormatClassic(m_settings.amountToMove);
    return PutText(text, settings);
  }
};

// ---- Comment and event-marker finds

class FindMark : public FindBase {
 public:
  using FindBase::FindBase;
  bool Comments() const { return m_n == kFindComment; }

  STDMETHODIMP Load(IBinInStream *in) override {
    if (!in) return E_POINTER;
    WORD version = 0;
    if (!msgio::ReadU16(in, version)) return E_FAIL;
    if (Comments()) {
      // Any version is read in the current form; a newer one is not refused.
      ZEL::String text;
      if (FAILED(in->ReadString(text.Out())) || !msgio::Good(in)) return E_FAIL;
      m_settings.whatToLookFor = text;
    }
    BYTE anyChannel = 0;
    if (!msgio::Good(in) || FAILED(in->ReadByte(&anyChannel)) || !msgio::Good(in)) return E_FAIL;
    // The stream holds "any channel", the opposite of the setting, so 0 means just this channel.
    // Version 1 comments are limited to the channel whatever the byte says, but it is still read
    // so that the stream ends up behind it.
    m_settings.justThisChannel = (Comments() && version == 1) || anyChannel == 0;
    return S_OK;
  }
  STDMETHODIMP Save(IBinOutStream *out) override {
    if (!out) return E_POINTER;
    // Comments must be written as version 2, since Load would force version 1 to a single channel.
    msgio::WriteU16(out, Comments() ? 2 : 1);
    if (Comments() && msgio::Good(out)) out->WriteString(m_settings.whatToLookFor.AsInterface());
    if (msgio::Good(out)) out->WriteByte(m_settings.justThisChannel ? 0 : 1);
    return msgio::Good(out) ? S_OK : E_FAIL;
  }
  STDMETHODIMP Find(IAutoTrevoDoc *, IRecordData *data, DWORD channel, LONG direction,
                    ULONGLONG start, ULONGLONG *found, DataSpaceId *) override {
    if (!found) return E_POINTER;
    // Refusing a start behind the last record keeps the range handed to the search in order.
    if (!data || RecordOf(start) == kNoRecord || RecordOf(start) >= NumRecords(data))
      return kNotFound;
    ULONGLONG limit = 0;
    data->GetEndPosition(kAllKinds, &limit);
    // -2 lets the search accept any channel.
    const LONG filter = m_settings.justThisChannel ? LONG(channel) : -2;
    const bool forward = direction == 1;
    // A backward search begins one tick before the start, so a mark at the start itself is not
    // found again. From (1, 0) it begins at the end of record 0. A forward search includes the
    // start.
    const ULONGLONG from = forward ? start : PreviousPosition(start, data);
    const ULONGLONG to = forward ? limit : 0;
    ULONGLONG at = 0;
    // The search functions count direction as 0 forward and 1 backward, while here 1 is forward,
    // so the value is translated.
    const HRESULT hr = Comments()
                           ? FindCommentFrom(data, filter, forward ? 0 : 1, from, to, &at,
                                             ZEL::String(m_settings.whatToLookFor))
                           : FindEventMarkerFrom(data, filter, forward ? 0 : 1, from, to, &at);
    if (hr != S_OK) return kNotFound;
    *found = at;
    return kFound;
  }
  STDMETHODIMP InitDialog(HWND dialog) override {
    if (Comments()) {
      std::u16string text = m_settings.whatToLookFor.ToStdWString();
      // Cut to what ReadDialog can take back: 255 characters and the terminator in its buffer of
      // 256.
      if (text.size() > 255) text.resize(255);
      SetDlgItemTextW(dialog, IDC_FIND_CONTAINING, text.c_str());
    }
    CheckDlgButton(dialog, IDC_FIND_JUST_THIS_CHANNEL,
                   m_settings.justThisChannel ? BST_CHECKED : BST_UNCHECKED);
    return S_OK;
  }
  STDMETHODIMP ReadDialog(HWND dialog) override {
    if (Comments()) {
      WCHAR buffer[256] = {};
      GetDlgItemTextW(dialog, IDC_FIND_CONTAINING, buffer, 256);
      m_settings.whatToLookFor = ZEL::String(buffer);
      Default().whatToLookFor = m_settings.whatToLookFor;
    }
    m_settings.justThisChannel =
        IsDlgButtonChecked(dialog, IDC_FIND_JUST_THIS_CHANNEL) == BST_CHECKED;
    Default().justThisChannel = m_settings.justThisChannel;
    return S_OK;
  }
  STDMETHODIMP SetFindData(const WCHAR *text) override {
    const FindSettings settings = FindSettingsReader(text ? text : u"");
    FindSettingsGetBool(settings, u"JustThisChannel", m_settings.justThisChannel);
    // Event markers have no text, so the entry is read and written for comments alone.
    if (Comments()) FindSettingsGetString(settings, u"WhatToLookFor", m_settings.whatToLookFor);
    return S_OK;
  }
  STDMETHODIMP GetFindData(BSTR *text) override {
    FindSettings settings;
    settings[u"JustThisChannel"] = m_settings.justThisChannel ? u"1" : u"0";
    if (Comments()) settings[u"WhatToLookFor"] = m_settings.whatToLookFor.ToStdWString();
    return PutText(text, settings);
  }
};

// Returns a new instance whose first reference belongs to the caller, who must Attach it. The six
// fixed places share the default branch.
FindBase *NewKind(WORD n) {
  switch (n) {
    case kFindLocalMax:
    case kFindLocalMin:
      return new FindDataBase(n);
    case kFindDataAbove:
    case kFindDataBelow:
      return new FindLimit(n);
    case kFindMoveForward:
    case kFindMoveBackward:
      return new FindMove(n);
    case kFindComment:
    case kFindEventMarker:
      return new FindMark(n);
    default:
      return new FindPlace(n);
  }
}

// ---- The class objects

template <WORD N>
DWORD KindClassId() {
  // Each N makes a function of its own, so a plain function pointer without arguments can carry
  // the kind's identity.
  return VEKDynamicId<kFindKindSpace, N>();
}

ZEL::String TypeName(const WCHAR *className) {
  ZEL::String name(u"class ");
  name += className;
  return name;
}

// The factory and description of one kind, driven by its row in kKinds. The objects are statics
// with a fixed count, so releasing them does not destroy them.
class FindClassBase : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>,
                                            VEKClassObjectIdentity<IFindClass>> {
 public:
  FindClassBase(WORD n, DWORD (*classId)())
      : RefCounted(&kFindCategory, TypeName(kKinds[n].className).c_str(), classId), m_n(n) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IFindClass, IPersistClassObject, IGenericClassObject,
                                  IVEKClassObject>(this, iid, out);
  }

  STDMETHODIMP CreateInstance(IUnknown *, REFIID iid, void **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return qv::ComBoundary([&]() -> HRESULT {
      CComPtr<ITrevoFind> made;
      made.Attach(NewKind(m_n));
      // The caller's reference comes from this call; made drops its own on return, so an interface
      // that is not supported also frees the instance.
      return made->QueryInterface(iid, object);
    });
  }
  // A failed Load hands out nothing: the half-loaded instance is released.
  STDMETHODIMP CreateFromStream(DWORD, IBinInStream *in, IPersistObject **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!in) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      CComPtr<ITrevoFind> made;
      made.Attach(NewKind(m_n));
      const HRESULT hr = made->Load(in);
      if (FAILED(hr)) return hr;
      *object = made.Detach();
      // Returns Load's own code and not S_OK, so that a success code with a meaning reaches the
      // caller.
      return hr;
    });
  }
  STDMETHODIMP GetCategoryName(IZELString **name) override {
    return Give(Text(kKinds[m_n].category), name);
  }
  STDMETHODIMP GetScriptName(IZELString **name) override {
    return Give(ZEL::String(kKinds[m_n].scriptName), name);
  }
  STDMETHODIMP GetDisplayName(IAutoTrevoDoc *document, IZELString **name) override {
    const ZEL::String &text = Text(kKinds[m_n].display);
    if (!kKinds[m_n].blockName) return Give(text, name);
    // Without a document the name speaks of blocks.
    const bool pages = document && IsPages(FindGetViewDataSpace(document));
    return Give(ReplaceToken(text, Text(pages ? IDS_FIND_PAGE : IDS_FIND_BLOCK)), name);
  }
  STDMETHODIMP GetDescription(IUnknown *, LONG direction, IZELString **text) override {
    const KindInfo &k = kKinds[m_n];
    // A kind with backward 0 uses its forward text for both directions.
    return Give(Text(direction == 1 || !k.backward ? k.forward : k.backward), text);
  }
  STDMETHODIMP GetDialogTemplate(HGLOBAL *resource) override {
    if (!resource) return E_POINTER;
    *resource = nullptr;
    if (!kKinds[m_n].dialog) return S_OK;
    HRSRC found = FindResourceW(nullptr, kKinds[m_n].dialog, RT_DIALOG);
    if (found) *resource = LoadResource(nullptr, found);
    return S_OK;
  }
  STDMETHODIMP GetFlags(LONG *flags) override {
    if (!flags) return E_POINTER;
    *flags = kKinds[m_n].flags;
    return S_OK;
  }
  STDMETHODIMP ResetDefaults() override {
    // Replaces the shared defaults with newly constructed settings; existing instances keep their
    // copies.
    TheDefaults().values[m_n] = FindKindSettings();
    return S_OK;
  }

 private:
  static HRESULT Give(const ZEL::String &text, IZELString **out) {
    if (!out) return E_POINTER;
    text.GetInterface(out);
    return S_OK;
  }
  WORD m_n;
};

template <WORD N>
class FindClass final : public FindClassBase {
 public:
  FindClass() : FindClassBase(N, &KindClassId<N>) {}
};

template <WORD N>
FindClassBase *ClassObjectOf() {
  // Built on first use and kept until the program ends, so the pointer stays valid for callers.
  static FindClass<N> object;
  return &object;
}

// Turns the list of numbers into an array of class objects. The index matches the kind because
// AllClasses lists 0 to 13 in order; a number past the end gives null.
template <WORD... N>
struct ClassTable {
  static IFindClass *At(WORD n) {
    static FindClassBase *const objects[] = {ClassObjectOf<N>()...};
    return n < sizeof...(N) ? objects[n] : nullptr;
  }
};
using AllClasses = ClassTable<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13>;

}  // namespace

IFindClass *FindClassObject(WORD n) { return AllClasses::At(n); }

HRESULT RegisterFindClasses(IVEKClassRegistry *registry) {
  if (!registry) return E_FAIL;
  HRESULT result = S_OK;
  for (WORD n = 0; n < kFindKindCount; ++n) {
    const HRESULT hr = registry->Register(FindClassObject(n), kFindCategory, 0);
    // A failure does not stop the loop: the remaining kinds are still registered, and the first
    // error is returned.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

bool GetFindKindSettings(ITrevoFind *find, FindKindSettings *settings) {
  // The cast gives null for a null find or one not derived from FindBase, and the settings are
  // then left alone.
  auto *kind = dynamic_cast<FindBase *>(find);
  if (!kind || !settings) return false;
  *settings = kind->Settings();
  return true;
}

bool SetFindKindSettings(ITrevoFind *find, const FindKindSettings &settings) {
  auto *kind = dynamic_cast<FindBase *>(find);
  if (!kind) return false;
  kind->Settings() = settings;
  return true;
}

// ---- Data spaces and pages

DataSpaceId FindGetViewDataSpace(IAutoTrevoDoc *document) {
  // Records are the answer whenever the selection, its tag or the tag's kind cannot be had.
  DataSpaceId space{VEKIds::DataSpaceRecords, 0, 0};
  CComPtr<IAutoTrevoSelection> selection = SelectionOf(document);
  if (!selection) return space;
  ULONGLONG tag = 0;
  DataKindRecord kind{VEKIds::DataSpaceRecords, 0};
  if (SUCCEEDED(selection->GetTag(&tag)) && SUCCEEDED(document->GetDataKindOfId(DWORD(tag), &kind)))
    space.id = kind.id;
  return space;
}

// Works out where the page at position starts and ends, for a document whose view shows pages. The
// outputs are written at the very end, so a false result leaves them untouched, and each may be
// null.
bool FindPageExtent(IAutoTrevoDoc *document, ULONGLONG position, const DataSpaceId *shown,
                    DataSpaceId *spaceOut, ULONGLONG *pageStart, ULONGLONG *pageEnd) {
  if (!IsPages(FindGetViewDataSpace(document))) return false;
  CComPtr<IAutoTrevoSelection> selection = SelectionOf(document);
  if (!selection) return false;
  CComPtr<IRecordData> records;
  CComPtr<IZELPageData> pages;
  if (!PageData(document, records, pages)) return false;
  // The caller's space wins over the selection's. It decides whether position means a page and
  // tick or a record and tick.
  DataSpaceId used{VEKIds::DataSpaceRecords, 0, 0};
  if (shown)
    used = *shown;
  else
    selection->GetDataSpace(&used);
  ULONGLONG start = 0, end = 0;
  if (IsPages(used)) {
    // In page space the record half is the page number, and the page runs from tick 0 to its
    // length.
    const DWORD page = RecordOf(position);
    start = Pack(page, 0);
    end = Pack(page, DWORD(RecordLength(records, page)));
  } else {
    // No upper bound: the page nearest the position.
    ULONGLONG id = ~0ull;
    // id starts as all ones, so a call that succeeds without finding a page is caught as well.
    if (FAILED(pages->FindPage(position, Pack(kNoRecord, DWORD(kEndTick)), &id)) || id == ~0ull)
      return false;
    LONG subPages = 0;
    SHORT several = 0;
    pages->GetNumSubPages(0, LONG(DWORD(id)), &subPages, &several);
    DWORD record = RecordOf(position);
    // A page with several sub-pages is reported in page space, with the page number as the record
    // and the id in its page-only form. Otherwise the extent stays in the record that holds
    // position.
    if (subPages > 1) {
      id = ULONGLONG(0xFFFFFFFF) << 32 | DWORD(id);
      used = DataSpaceId{VEKIds::DataSpacePages, 0, 0};
      record = DWORD(id);
    }
    ULONGLONG trigger = 0;
    double period = 0, pre = 0, post = 0;
    LONG extra = 0;
    pages->GetTriggerPosition(id, &trigger, &period);
    pages->GetPrePostTimes(kAllKinds, id, &pre, &post, &extra);
    // Written this way round, the test refuses NaN as well as zero and negative intervals, before
    // the divisions below.
    if (!(period > 0)) return false;
    // Dividing by the interval turns the times into ticks. With the trigger at tick 1000, an
    // interval of 0.001, 0.1 before and 0.4 after, the edges are 1000 - 100.5 = 899.5 and 400.5 +
    // 1000 = 1400.5 before conversion to LONG.
    const double t = double(TickOf(trigger));
    // A NaN pre- or post-trigger time reads as none.
    start = Pack(record, DWORD(qv::SaturatingCast<LONG>(t - (pre / period + 0.5), LONG(TickOf(trigger)))));
    end = Pack(record, DWORD(qv::SaturatingCast<LONG>(post / period + 0.5 + t, LONG(TickOf(trigger)))));
  }
  if (pageStart) *pageStart = start;
  if (pageEnd) *pageEnd = end;
  if (spaceOut) *spaceOut = used;
  return true;
}

}  // namespace Trevo
