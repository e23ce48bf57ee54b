// The repeat-select settings record and its time conditions on the binary streams.
#include "messages/selection/repeatselect.h"

#include "messages/values/valueio.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "storage/zelstg.h"
#include "utility/xzel.h"

namespace {

// Only S_OK counts as good, so another success code such as S_FALSE also stops the reads.
bool Good(IBinInStream *in) { return in->GetStatus() == S_OK; }

// A private copy of the text with one character swapped for another.
ZEL::String Swapped(const ZEL::String &text, WCHAR from, WCHAR to) {
  std::u16string s = text.ToStdWString();
  std::replace(s.begin(), s.end(), from, to);
  return ZEL::String::FromStdWString(s);
}

// The text "a b" goes out as "a_b"; the swap works on a copy, so the record's own text keeps its
// blanks.
void WriteText(IBinOutStream *out, const ZEL::String &text) {
  out->WriteString(Swapped(text, u' ', u'_').AsInterface());
}

// Reads into a local string first, so the caller's text changes only after a complete read.
bool ReadText(IBinInStream *in, ZEL::String &text) {
  if (!Good(in)) return false;
  ZEL::String s;
  if (FAILED(in->ReadString(s.Out())) || !Good(in)) return false;
  text = Swapped(s, u'_', u' ');
  return true;
}

// The pattern of the number readers: the status is tested before the call, so nothing is read from
// a stream that has already failed, and again after it. The value goes through a local, so v keeps
// its old value on failure.
bool ReadLong(IBinInStream *in, LONG &v) {
  if (!Good(in)) return false;
  DWORD raw = 0;
  if (FAILED(in->ReadLong(&raw)) || !Good(in)) return false;
  v = LONG(raw);
  return true;
}

bool ReadShort(IBinInStream *in, WORD &v) {
  if (!Good(in)) return false;
  WORD raw = 0;
  if (FAILED(in->ReadShort(&raw)) || !Good(in)) return false;
  v = raw;
  return true;
}

bool ReadDouble(IBinInStream *in, double &v) {
  if (!Good(in)) return false;
  double raw = 0;
  if (FAILED(in->ReadDouble(&raw)) || !Good(in)) return false;
  v = raw;
  return true;
}

}  // namespace

double RepeatSelectNaN() { return msgio::UnsetNaN(); }

MultiAddCondition::MultiAddCondition(double seconds, LONG unit, LONG error,
                                     const ZEL::String &text) {
  time = {seconds, unit, error, text};
}

// Assigns a whole new condition, so the five numbers and both pairs also return to their defaults,
// not just the time.
void MultiAddCondition::Init(double seconds, LONG unit, LONG error, const ZEL::String &text) {
  *this = MultiAddCondition(seconds, unit, error, text);
}

// The single writes are not checked one by one; the stream's status at the end decides the result.
// The order, with the numbers running from index 4 down to 0, must stay matched to Load.
HRESULT MultiAddCondition::Save(IBinOutStream *out) const {
  for (int i = 4; i >= 0; --i) out->WriteDouble(numbers[i]);
  out->WriteDouble(pair2.first);
  out->WriteDouble(pair1.first);
  out->WriteDouble(time.seconds);
  out->WriteLong(DWORD(time.unit));
  out->WriteLong(DWORD(time.error));
  WriteText(out, time.text);
  return out->GetStatus() == S_OK ? S_OK : E_FAIL;
}

// Each field is stored as soon as it is read, so a failure part way leaves the earlier fields
// already replaced.
HRESULT MultiAddCondition::Load(IBinInStream *in) {
  for (int i = 4; i >= 0; --i)
    if (!ReadDouble(in, numbers[i])) return E_FAIL;
  if (!ReadDouble(in, pair2.first)) return E_FAIL;
  // The stream holds only the first half of a pair; setting the second here keeps a value from
  // before the load from staying beside a new first half.
  pair2.second = RepeatSelectNaN();
  if (!ReadDouble(in, pair1.first)) return E_FAIL;
  pair1.second = RepeatSelectNaN();
  if (!ReadDouble(in, time.seconds) || !ReadLong(in, time.unit) || !ReadLong(in, time.error) ||
      !ReadText(in, time.text))
    return E_FAIL;
  return S_OK;
}

// The fields that Reset leaves alone get their starting values from the member initialisers in the
// class.
RepeatSelectData::RepeatSelectData() { Reset(); }

void RepeatSelectData::Reset() {
  FindUsing = 0;
  EveryChecked = false;
  CommentChannel = -2;
  CommentText = ZEL::String();
  CommentSelect = 0;
  CommentPlacement = 1;
  NextCommentText = ZEL::String();
  MarkerChannel = -2;
  MarkerSelect = 0;
  MarkerPlacement = 1;
  AllowPartial = true;
}

// Always writes the newest layout, including the Vimbe fields. A field added or moved here needs
// the same change in Load and a new version number, because Load picks its layout by that number.
HRESULT RepeatSelectData::Save(IBinOutStream *out) const {
  out->WriteShort(WORD(kVersion));
  out->WriteDouble(SelectionPeriod.first);
  out->WriteLong(DWORD(StepThrough));
  out->WriteShort(AllowPartial ? 1 : 0);
  out->WriteLong(DWORD(FindUsing));
  SelectTime.Save(out);
  out->WriteShort(EveryChecked ? 1 : 0);
  EveryTime.Save(out);
  out->WriteLong(DWORD(CommentChannel));
  WriteText(out, CommentText);
  out->WriteLong(DWORD(CommentSelect));
  CommentForTime.Save(out);
  out->WriteLong(DWORD(CommentPlacement));
  WriteText(out, NextCommentText);
  out->WriteLong(DWORD(MarkerChannel));
  out->WriteLong(DWORD(MarkerSelect));
  MarkerForTime.Save(out);
  out->WriteLong(DWORD(MarkerPlacement));
  out->WriteLong(DWORD(VimbeSelect));
  VimbeFrom.Save(out);
  VimbeTo.Save(out);
  return out->WriteLong(DWORD(kEndMarker));
}

HRESULT RepeatSelectData::Load(IBinInStream *in) {
  WORD version = 0;
  if (!ReadShort(in, version)) return E_FAIL;
  // Tested before any member is assigned, so a record that is too new leaves this object
  // untouched.
  if (version > kVersion) throw XZEL(ZEL::kErrNewerVersion);
  double period = 0;
  if (!ReadDouble(in, period)) return E_FAIL;
  SelectionPeriod = {period, RepeatSelectNaN()};
  WORD allow = 0;
  if (!ReadLong(in, StepThrough) || !ReadShort(in, allow)) return E_FAIL;
  if (version < 2) {
    // The oldest records hold the period alone, and their allow value the other way round.
    AllowPartial = allow == 0;
    SelectTime.time.seconds = period;
    // A period of 15 ends up in three places: SelectionPeriod.first, the select time's seconds and
    // its third number. These short records end here, so no end marker is read for them.
    SelectTime.numbers[2] = period;
    return S_OK;
  }
  AllowPartial = allow != 0;
  WORD every = 0;
  if (!ReadLong(in, FindUsing)) return E_FAIL;
  // The result is not looked at here. If the stream's status went bad inside the condition, the
  // status test at the start of the next read answers E_FAIL.
  SelectTime.Load(in);
  if (!ReadShort(in, every)) return E_FAIL;
  EveryChecked = every != 0;
  EveryTime.Load(in);
  if (!ReadLong(in, CommentChannel) || !ReadText(in, CommentText) || !ReadLong(in, CommentSelect))
    return E_FAIL;
  CommentForTime.Load(in);
  if (!ReadLong(in, CommentPlacement) || !ReadText(in, NextCommentText) ||
      !ReadLong(in, MarkerChannel) || !ReadLong(in, MarkerSelect))
    return E_FAIL;
  MarkerForTime.Load(in);
  if (!ReadLong(in, MarkerPlacement)) return E_FAIL;
  // Versions above 3 have already thrown, so only version 2 skips this block; the Vimbe fields
  // then keep the values they had before the load.
  if (version == 3) {
    if (!ReadLong(in, VimbeSelect)) return E_FAIL;
    VimbeFrom.Load(in);
    VimbeTo.Load(in);
  }
  LONG end = 0;
  // The marker shows that the reads stayed in step with the layout: a record read with a field too
  // many or too few would hardly have 987654 at this place.
  return ReadLong(in, end) && end == kEndMarker ? S_OK : E_FAIL;
}
