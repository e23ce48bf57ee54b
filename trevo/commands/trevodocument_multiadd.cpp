// Multiple Add to Data Pad from the document: the dialog's steps, the settings text and the
// repeat-select messages a recorded macro loops over.
#include <cmath>
#include <cstdlib>
#include <cwctype>

#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/docmessages.h"
#include "messages/selection/repeatselect.h"
#include "trevo/commands/multiaddhandlers.h"
#include "trevo/document/trevodocument.h"

using Trevo::Host;

namespace Trevo {

namespace {

// Space and the control characters 9 to 13, tab to carriage return. Other Unicode spaces, such as
// the no-break space, count as text.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The field without the white space before it.
std::u16string_view Trimmed(const std::u16string &field) {
  // The view points into the field, so the string must outlive it; a temporary may not be passed
  // and the result kept.
  std::u16string_view v(field);
  while (!v.empty() && IsSpace(v.front())) v.remove_prefix(1);
  return v;
}

// A signed decimal integer at the start of the field; false when none reads or it does not
// fit 32 bits.
bool ReadInteger(const std::u16string &field, LONG *out) {
  std::u16string_view v = Trimmed(field);
  bool negative = false;
  if (!v.empty() && (v.front() == u'-' || v.front() == u'+')) {
    negative = v.front() == u'-';
    v.remove_prefix(1);
  }
  // A digit must follow the sign directly, so "- 5" and "+" alone do not read.
  if (v.empty() || v.front() < u'0' || v.front() > u'9') return false;
  long long value = 0;
  while (!v.empty() && v.front() >= u'0' && v.front() <= u'9') {
    value = value * 10 + (v.front() - u'0');
    // Checked after each digit, so the 64-bit value cannot overflow on a long run of digits.
    // 2147483648 is let through because it is valid with a minus sign; the test after the sign is
    // applied rejects it as a positive number. Text after the digits is ignored: " -12ab" gives
    // -12.
    if (value > 2147483648LL) return false;
    v.remove_prefix(1);
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return false;
  *out = LONG(value);
  return true;
}

std::u16string Lower(std::u16string text) {
  // Works on one UTF-16 unit at a time, so the length never changes, and follows the C locale in
  // force.
  for (char16_t &c : text) c = char16_t(std::towlower(wint_t(c)));
  return text;
}

}  // namespace

// Takes the first field off the text and leaves the rest: "a;b;c" returns "a" and leaves "b;c".
// Once the text is used up, further calls return empty fields, which the readers below turn into 0
// or empty text, so a shortened settings line needs no special handling.
std::u16string SplitSettingsField(std::u16string &text) {
  const size_t semi = text.find(u';');
  if (semi == std::u16string::npos) {
    std::u16string all = std::move(text);
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    text.clear();
    return all;
  }
  std::u16string first = text.substr(0, semi);
  text.erase(0, semi + 1);
  return first;
}

LONG ReadIntField(const std::u16string &field) {
  LONG v = 0;
  // Zero stands both for a real 0 and for a field that does not read or fit.
  return ReadInteger(field, &v) ? v : 0;
}

long ReadLongField(const std::u16string &field) { return long(ReadIntField(field)); }

double ReadNumberField(const std::u16string &field) {
  const std::u16string_view v = Trimmed(field);
  std::string narrow;
  for (char16_t c : v) {
    // The number ends at white space or the first character beyond ASCII, which makes the
    // narrowing below lossless.
    if (c > 0x7F || IsSpace(c)) break;
    narrow.push_back(char(c));
  }
  if (narrow.empty()) return 0.0;
  char *end = nullptr;
  const double d = std::strtod(narrow.c_str(), &end);
  // Text that does not start with a number gives 0, and so do "inf", "nan" and values too large
  // such as 1e999. Trailing text is ignored, so "1.5s" gives 1.5.
  if (end == narrow.c_str() || !std::isfinite(d)) return 0.0;
  return d;
}

std::u16string ReadQuotedField(const std::u16string &field) {
  std::u16string_view v = Trimmed(field);
  size_t n = 0;
  while (n < v.size() && !IsSpace(v[n])) ++n;
  const std::u16string_view word = v.substr(0, n);
  // The field must be one word with a quote at each end; a lone quote is too short to be both. As
  // the word stops at white space, a quoted text with a space inside gives an empty result.
  if (word.size() < 2 || word.front() != u'"' || word.back() != u'"') return {};
  return std::u16string(word.substr(1, word.size() - 2));
}

// Fills settings from a text such as Comment;2;"Ab";1;5.5;0;"Cd";1, which gives channel 2, text
// "ab", select 1, 5.5 seconds, placement 0, next text "cd" and step-through 1. The leading word is
// matched with its case. An empty text changes nothing.
void ApplyMultiAddText(const std::u16string &text, const RepeatSelectData *stored,
                       RepeatSelectData *settings) {
  if (text.empty()) return;
  std::u16string rest = text;
  const std::u16string first = SplitSettingsField(rest);
  const bool fields = text.find(u';') != std::u16string::npos;
  if (!fields) {
    // A bare word starts from the stored settings, and the word then overrides only FindUsing. An
    // unrecognised word thus keeps the stored choice.
    if (stored) *settings = *stored;
  } else if (first == u"Comment") {
    // Each call consumes one field, so the order of these statements is the format itself. It is
    // also the order in which SendRepeatSelect writes the comment fields.
    settings->CommentChannel = ReadIntField(SplitSettingsField(rest));
    settings->CommentText = ZEL::String(Lower(ReadQuotedField(SplitSettingsField(rest))).c_str());
    settings->CommentSelect = ReadIntField(SplitSettingsField(rest));
    settings->CommentForTime.time.seconds = ReadNumberField(SplitSettingsField(rest));
    settings->CommentPlacement = ReadIntField(SplitSettingsField(rest));
    settings->NextCommentText =
        ZEL::String(Lower(ReadQuotedField(SplitSettingsField(rest))).c_str());
    settings->StepThrough = ReadIntField(SplitSettingsField(rest));
  }
  if (first == u"Time")
    settings->FindUsing = 0;
  else if (first == u"Comment")
    settings->FindUsing = 1;
  else if (first == u"Event")
    settings->FindUsing = 2;
}

}  // namespace Trevo

// ---------------------------------------------------------------------------------------
// The document's side

namespace {

const ZEL::String &MultiAddTitle() {
  static const ZEL::String title = Trevo::Host::Get().LoadText(Trevo::kStringMultiAddTitle);
  return title;
}

// The message id for each FindUsing value. The default must cover the same values as the default
// layout in SendRepeatSelect, as id and record are sent together.
DWORD RepeatSelectId(LONG mode) {
  switch (mode) {
    case 0:
      return VEKIds::Space87D10242_14();
    case 1:
      return VEKIds::Space87D10242_15();
    case 2:
      return VEKIds::Space87D10242_16();
    default:
      return VEKIds::Space87D10242_17();
  }
}

}  // namespace

// Reports whether settings of the expected message class are stored. The output is written only on
// success and may be null when just the answer is wanted.
bool DTrevoDocument::StoredMultiAddSettings(RepeatSelectData *out) const {
  ISettingsRegistrar *registrar = Registrar();
  IKeyFactory *keys = VEK::GetKeyFactory();
  if (!registrar || !keys) return false;
  CComPtr<ISettingsRegistrarKey> key;
  CComPtr<IUnknown> object;
  CComPtr<IMessage> message;
  if (FAILED(keys->CreateKey(VEKIds::MultiAddSettings, 0, &key.p)) || !key ||
      FAILED(registrar->Lookup(key, &object.p)) || !object ||
      FAILED(object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p))))
    return false;
  auto *stored = dynamic_cast<MultiAddSettingsMsg *>(message.p);
  if (!stored) return false;
  if (out) *out = stored->Record();
  return true;
}

void DTrevoDocument::StoreMultiAddSettings(const RepeatSelectData &settings) {
  CComPtr<IMessage> message;
  auto *made = new MultiAddSettingsMsg();
  made->Record() = settings;
  message = made->AsMessage();
  // Without a registrar nothing is kept, yet the message below is still sent.
  if (ISettingsRegistrar *registrar = Registrar()) registrar->StoreMessage(message);
  // The data object's entry: its own rows, which run the stored intervals, come after this
  // document's tree, which alone never reaches them.
  const MessageIdRecord record{VEKIds::Space87D10242_13(), 0, nullptr};
  SendIdMessage(MessageEntry(), record, 1);
}

void DTrevoDocument::SendRepeatSelect(const RepeatSelectData &s) {
  // Only the fields of the chosen way of searching are written, and their order and types are the
  // record's layout. Changing one of them changes what a recorded macro contains.
  Trevo::RecordWriter w;
  switch (s.FindUsing) {
    case 0:
      w.F64(s.SelectTime.time.seconds)
          .U32(s.EveryChecked ? 1 : 0)
          .F64(s.EveryTime.time.seconds)
          .U32(s.AllowPartial ? 1 : 0)
          .U32(DWORD(s.StepThrough));
      break;
    case 1:
      w.I32(s.CommentChannel)
          .Text(s.CommentText)
          .U32(DWORD(s.CommentSelect))
          .F64(s.CommentForTime.time.seconds)
          .U32(DWORD(s.CommentPlacement))
          .Text(s.NextCommentText)
          .U32(DWORD(s.StepThrough));
      break;
    case 2:
      w.I32(s.MarkerChannel)
          .U32(DWORD(s.MarkerSelect))
          .F64(s.MarkerForTime.time.seconds)
          .U32(DWORD(s.MarkerPlacement))
          .U32(DWORD(s.StepThrough));
      break;
    default:
      w.U32(DWORD(s.VimbeSelect))
          .F64(s.VimbeFrom.time.seconds)
          .F64(s.VimbeTo.time.seconds)
          .U32(DWORD(s.StepThrough));
      break;
  }
  SendRecord(RepeatSelectId(s.FindUsing), 0x40000, w.Data());
}

void DTrevoDocument::RunMultipleAddDialog(RepeatSelectData &settings) {
  MultiAddTitle();
  // Asked once before the dialog, so that the dialog and the decision to send below agree even if
  // recording changes while it is open.
  const bool recording = IsMacroRecording();
  if (!mDataInfo || !Trevo::Host::Get().RunMultipleAddDialog(*mDataInfo, settings, recording))
    return;
  if (recording) SendRepeatSelect(settings);
  // Reached only when the dialog was accepted; while recording, the settings are both sent and
  // stored.
  StoreMultiAddSettings(settings);
}

int DTrevoDocument::OnMultipleAddDialog() {
  if (!Trevo::Host::Get().IsApplicationVisible() || !mDataInfo) return 1;
  MultiAddTitle();
  RepeatSelectData settings;
  if (StoredMultiAddSettings(&settings)) {
    // With stored settings the shared path is taken, which stores the result even during a
    // recording. On first use, below, a recording only sends the message and leaves nothing
    // stored.
    RunMultipleAddDialog(settings);
    return 1;
  }
  if (!Trevo::Host::Get().RunMultipleAddDialog(*mDataInfo, settings, IsMacroRecording()))
    return 1;
  if (IsMacroRecording())
    SendRepeatSelect(settings);
  else
    StoreMultiAddSettings(settings);
  return 1;
}

int DTrevoDocument::OnMultipleAddWithText(ZEL::String text) {
  RepeatSelectData settings;
  RepeatSelectData stored;
  const bool any = StoredMultiAddSettings(&stored);
  // Stored settings are offered only if some were found, so a bare word otherwise works on the
  // defaults.
  Trevo::ApplyMultiAddText(text.ToStdWString(), any ? &stored : nullptr, &settings);
  RunMultipleAddDialog(settings);
  return 1;
}
