// The document's marker, comments, guide lines and channel calculations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/pages/pageinterfaces.h"
#include "data/recording/datainterfaces.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/values/valuemessages.h"
#include "platform/base/saturate.h"
#include "printing/clipboard/textwriter.h"
#include "trevo/commands/guidelinehandlers.h"
#include "trevo/commands/markerrecord.h"
#include "trevo/document/commentlimits.h"
#include "trevo/document/trevodocument.h"
#include "views/comments/commentsgrid.h"

using Trevo::Host;
using Trevo::HasChannelData;
using Trevo::kAllKinds;
using Trevo::MarkerMessageRecord;
using Trevo::NumRecords;
using Trevo::PositionOf;
using Trevo::RecordLength;
using Trevo::RecordOf;
using Trevo::RecordReader;
using Trevo::TickOf;
using Trevo::TickPositionOf;

namespace {

// Carries out the document's commands for its marker, comments, guide lines and channel
// calculations. Positions pack a record and a tick; those given in page space are turned into main
// data positions before a comment is placed. Comments, their text cut to kMaxCommentLength UTF-16
// units, and calculations become actions that the data object executes. SetMarker reads a point
// and sends it out as a message, while the two marker handlers check an incoming record again
// before writing it to the data object's marker. Guide line messages are stored in the settings
// registrar under keys made from their channel, after which Document_7 announces the channel.
ZEL::String CutComment(const ZEL::String &text) {
  std::u16string chars = text.ToStdWString();
  if (chars.size() > Trevo::kMaxCommentLength) chars.resize(Trevo::kMaxCommentLength);
  return ZEL::String(chars.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Shared steps

CComPtr<IRecordData> DTrevoDocument::SpaceData(const DataSpaceId &space) const {
  // The data object is asked first, and the host only if that fails or gives null. The result can
  // still be null, as it is without a data object. The flags of the space play no part in the
  // choice.
  CComPtr<IRecordData> data;
  if (!mDataInfo) return data;
  const DataKindRecord kind{space.id, space.word};
  if (FAILED(mDataInfo->AutoInterface()->GetRecordDataOfKind(0, &kind, &data.p)) || !data)
    data = Trevo::Host::Get().SpaceData(*mDataInfo, space.id, space.word);
  return data;
}

// Falls back from the data object's handler to the raw target and then to the document itself, so
// a message has somewhere to go even without a data object. The pointer is borrowed.
IMessageHandler *DTrevoDocument::MessageEntry() {
  IMessageHandler *target = mDataInfo ? mDataInfo->HandlerInterface() : nullptr;
  if (!target) target = GetRawTarget() ? GetRawTarget() : AsHandler();
  return target;
}

// The direct call is made only after SendMessage fails, so a message it accepted is not handed
// over a second time here. A null message is dropped, which SendRecord relies on when no message
// could be made.
void DTrevoDocument::SendOwn(IMessage *message) {
  if (!message) return;
  IMessageHandler *target = MessageEntry();
  if (FAILED(SendMessage(target, message))) target->HandleMessage(message);
}

void DTrevoDocument::SendRecord(DWORD id, DWORD flags, const void *record) {
  CComPtr<IMessage> message;
  if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
    maker->MakeMessage(id, flags, 0, nullptr, record, &message.p);
  SendOwn(message);
}

// Null without a data object or settings. The pointer is borrowed from the settings and carries no
// reference of its own.
ISettingsRegistrar *DTrevoDocument::Registrar() const {
  Trevo::SettingsDocument *settings = mDataInfo ? mDataInfo->SettingsDoc() : nullptr;
  return settings ? settings->Rep().registrar.p : nullptr;
}

LONG DTrevoDocument::DisplayChannels() const {
  return mDataInfo ? mDataInfo->NumDisplayChannels() : 0;
}

// Gives false both without a data object and when the conversion fails; callers then add no
// comment.
bool DTrevoDocument::ToDataPosition(ULONGLONG position, ULONGLONG *out) const {
  return mDataInfo && SUCCEEDED(mDataInfo->DataPositionToBlockPosition(position, out));
}

// ---------------------------------------------------------------------------------------
// The marker

bool DTrevoDocument::SetMarker(LONG channel, ULONGLONG position, const DataSpaceId &space) {
  // The record is sent in either case. A point that cannot be read goes out with valid 0 and value
  // as it was initialised, and the return value tells the caller which case it was.
  MarkerMessageRecord record;
  record.position = position;
  record.channel = channel;
  record.notify = 1;
  record.spaceId = space.id;
  record.spaceWord1 = space.word;
  record.spaceWord2 = space.flags;
  bool placed = false;
  // A channel equal to the number of display channels is past them, as every other check
  // takes it.
  if (channel >= 0 && channel < DisplayChannels()) {
    CComPtr<IRecordData> data = SpaceData(space);
    const DWORD n = NumRecords(data);
    const DWORD r = RecordOf(position);
    // An empty space has to be settled first, because n - 1 would wrap to the largest DWORD. Only
    // from the last record on is the tick held against a length: with three records, the last 500
    // long, record 2 tick 499 passes and tick 500 is past. For earlier records the read below
    // decides.
    bool past = n == 0;
    if (!past && r >= n - 1) {
      const LONG length = RecordLength(data, n - 1);
      // The test for a length of zero or less comes first, as a negative length cast to DWORD
      // would let nearly any tick through.
      past = length <= 0 || TickOf(position) >= DWORD(length);
    }
    float value = 0.0f;
    if (!past && HasChannelData(data, r, channel) &&
        SUCCEEDED(data->GetValueAtFloat(kAllKinds, position, DWORD(channel), nullptr, &value))) {
      record.value = value;
      record.valid = 1;
      placed = true;
    }
  }
  record.valid = placed ? 1 : 0;
  SendRecord(VEKIds::SetMarker, 1, &record);
  return placed;
}

void DTrevoDocument::SendMarkerRecord(const TMarkerInfo &info) {
  const MarkerMessageRecord record = Trevo::MarkerRecordOf(info);
  SendRecord(VEKIds::SetMarker, 1, &record);
}

// Expects six fields: record, tick, channel, value, valid and notify. With fewer the marker stays
// as it was. Otherwise it is written even when the point is not valid, and then only its flag says
// so.
int DTrevoDocument::OnSetMarkerRecord(IMessage *message) {
  const RecordReader in(message);
  if (!mDataInfo || in.Count() < 6) return 1;
  const DWORD record = in.U32Or(0), tick = in.U32Or(1);
  // Only the low 16 bits count, and they are signed: 0x0000FFFF becomes the word 0xFFFF and so
  // channel -1.
  const LONG channel = LONG(SHORT(WORD(in.U32Or(2))));
  float value;
  const DWORD bits = in.U32Or(3);
  // Copies the bit pattern and does not convert the number: 0x3F800000 becomes 1.0.
  std::memcpy(&value, &bits, 4);
  // Only the low byte decides, so 0x100 counts as false.
  bool valid = BYTE(in.U32Or(4)) != 0;
  const bool notify = BYTE(in.U32Or(5)) != 0;
  IRecordData *data = mDataInfo;
  const DWORD n = NumRecords(data);
  // The check can withdraw the message's claim to be valid but never grants it.
  if (valid)
    valid = record < n && channel >= 0 && channel < DisplayChannels() &&
            HasChannelData(data, record, channel);
  // Stays in place when the record does not exist, so a marker past the data holds no usable
  // position.
  ULONGLONG position = kNoPosition;
  if (record < n) {
    position = PositionOf(record, tick);
    // A channel without data there reads nothing; the message's value stays.
    float read;
    if (HasChannelData(data, record, channel) &&
        SUCCEEDED(data->GetValueAtFloat(kAllKinds, position, DWORD(channel), nullptr, &read)))
      value = read;
  }
  MarkerMessageRecord stored;
  stored.position = position;
  stored.channel = channel;
  stored.value = value;
  stored.valid = valid ? 1 : 0;
  stored.notify = notify ? 1 : 0;
  mDataInfo->Marker()->info = Trevo::MarkerInfoOf(stored);
  if (notify) Fire(VEKIds::Document_1(), {0});
  return 1;
}

int DTrevoDocument::OnMarkerMessage(IMessage *message) {
  const RecordReader in(message);
  if (!mDataInfo || in.Count() < 8 || in.Digit(0) != 0xB) return 1;
  MarkerMessageRecord record;
  // The message carries the record without its first four bytes, so the members after them are a
  // message format: moving or adding one breaks both this copy and the one back below.
  std::memcpy(reinterpret_cast<BYTE *>(&record) + 4, in.At(0), sizeof record - 4);
  CComPtr<IRecordData> data = SpaceData({record.spaceId, record.spaceWord1, record.spaceWord2});
  // An unknown space leaves the marker and the message untouched.
  if (!data) return 1;
  if (record.valid)
    record.valid = RecordOf(record.position) < NumRecords(data) && record.channel >= 0 &&
                           record.channel < DisplayChannels() &&
                           HasChannelData(data, RecordOf(record.position), record.channel)
                       ? 1
                       : 0;
  const TMarkerInfo info = Trevo::MarkerInfoOf(record);
  mDataInfo->Marker()->info = info;
  // The continuous marker follows only markers set in the records space. A marker in another space
  // clears its valid flag and leaves its other fields alone.
  if (record.spaceId == VEKIds::DataSpaceRecords)
    mContinuousMarker = info;
  else
    mContinuousMarker.valid = 0;
  // Puts the checked valid flag back into the message, so whoever reads the message afterwards
  // sees the corrected state. It therefore has to come after the checks.
  std::memcpy(in.At(0), reinterpret_cast<BYTE *>(&record) + 4, sizeof record - 4);
  if (record.notify) Fire(VEKIds::Document_1(), {0});
  return 1;
}

// The argument picks the point: 1 the lowest value, 2 the highest, 3 the start, 4 the end. Where
// no point is found, or for another number, SetMarker still runs with kNoPosition; only without a
// selection is nothing sent.
int DTrevoDocument::OnSetMarkerAtSelection(LONG which) {
  IAutoTrevoSelection *selection = mDataInfo ? mDataInfo->SelectionObject() : nullptr;
  VARIANT_BOOL has = VARIANT_FALSE;
  if (!selection || FAILED(selection->HasSelection(&has)) || !has) return 1;
  DWORD channel = DWORD(-1);
  selection->GetFirstSelectedChannel(&channel);
  TickPosition start, end;
  selection->GetRange(&start, &end);
  DataSpaceId space;
  selection->GetDataSpace(&space);
  const ULONGLONG from = PositionOf(DWORD(start.block), DWORD(start.offset));
  const ULONGLONG to = PositionOf(DWORD(end.block), DWORD(end.offset));
  ULONGLONG position = kNoPosition;
  switch (which) {
    case 1:
    case 2: {
      // The extreme point of the channel within the selection.
      CComPtr<IRecordData> data = SpaceData(space);
      // A selection across records is not searched.
      if (!data || RecordOf(from) != RecordOf(to)) break;
      float best = 0.0f;
      bool any = false;
      // The end tick is left out: a selection from 10 to 13 reads 10, 11 and 12, and one whose
      // ends are equal reads nothing.
      for (DWORD t = TickOf(from); t < TickOf(to); ++t) {
        float v;
        if (FAILED(data->GetValueAtFloat(kAllKinds, PositionOf(RecordOf(from), t), channel, nullptr,
                                         &v)) ||
            std::isnan(v))
          continue;
        // The comparison is strict, so the first of equal values wins: for the lowest of 3, 1, 1
        // it is the second point. NaN is skipped above because, once taken as best, it would make
        // each later comparison false.
        if (!any || (which == 1 ? v < best : v > best)) {
          best = v;
          position = PositionOf(RecordOf(from), t);
          any = true;
        }
      }
      break;
    }
    case 3:
      position = from;
      break;
    case 4: {
      VARIANT_BOOL point = VARIANT_FALSE;
      selection->IsPointSelection(&point);
      position = to;
      // The end of a range is exclusive, so a range ending at tick 50 puts the marker on 49. At
      // tick 0 the end itself is kept, since subtracting would borrow from the record half of the
      // position.
      if (!point && TickOf(to) > 0) position = to - 1;
      break;
    }
    default:
      break;
  }
  SetMarker(LONG(channel), position, space);
  return 1;
}

// Only positions in page space are changed. They also come back as they were if the page data
// cannot be had or the page has fewer than two sub-pages.
ULONGLONG DTrevoDocument::ToMainDataPosition(const DataSpaceId &space, ULONGLONG position) const {
  if (space.id != VEKIds::DataSpacePages) return position;
  CComPtr<IRecordData> data = SpaceData(space);
  CComPtr<IZELPageData> pages;
  if (!data ||
      FAILED(data->QueryInterface(IID_IZELPageData, reinterpret_cast<void **>(&pages.p))) || !pages)
    return position;
  const LONG page = LONG(RecordOf(position));
  LONG count = 0;
  SHORT several = 0;
  if (FAILED(pages->GetNumSubPages(0, page, &count, &several)) || count < 2) return position;
  const ULONGLONG first = ULONGLONG(DWORD(page));  // sub-page 0 of the page
  LONG record = 0;
  ULONGLONG trigger = 0;
  double period = 0.0, pre = 0.0, post = 0.0;
  LONG extra = 0;
  pages->GetSourceRecord(first, &record);
  pages->GetTriggerPosition(first, &trigger, &period);
  pages->GetPrePostTimes(0xC0000000, first, &pre, &post, &extra);
  // A period of zero must not be divided by, so it counts as no time before the trigger. With a
  // pre time of 0.1 and a period of 0.001 this gives 100 ticks; tick 5 of the page with its
  // trigger at tick 1000 then lies at 5 + 1000 - 100 = 905 in the source record.
  const LONGLONG preTicks = period > 0.0 ? LONGLONG(qv::SaturatingRound<LONG>(pre / period, 0)) : 0;
  return PositionOf(DWORD(record),
                    DWORD(LONGLONG(TickOf(position)) + LONGLONG(TickOf(trigger)) - preTicks));
}

// ---------------------------------------------------------------------------------------
// Comments

void DTrevoDocument::AddComment(LONG channel, const ZEL::String &text, ULONGLONG position) {
  // Callers must have checked mDataInfo, which is dereferenced here. If the action cannot be made
  // the document stays unchanged and the caller is not told.
  CComPtr<IAction> action;
  if (SUCCEEDED(Trevo::Host::Get().MakeAddComment(
          *mDataInfo, channel, CutComment(text), position, 0, Trevo::kCommentFlags, &action.p)) &&
      action)
    mDataInfo->Execute(action);
}

int DTrevoDocument::OnAddCommentAtEnd(LONG channel, ZEL::String text) {
  // Needs at least one record, as there is no end to attach a comment to otherwise.
  if (mDataInfo && NumRecords(mDataInfo) > 0) AddComment(channel, text, Trevo::kEndPosition);
  return 1;
}

int DTrevoDocument::OnAddCommentAtPosition(LONG channel, ZEL::String text, DWORD record,
                                           DWORD offset) {
  ULONGLONG position = 0;
  // A position that cannot be converted adds no comment, yet the command still returns 1.
  if (mDataInfo && ToDataPosition(PositionOf(record, offset), &position))
    AddComment(channel, text, position);
  return 1;
}

// The record of "AddCommentAtPositionEx": the data aspect's index comes signed (type 0x241172).
int DTrevoDocument::OnAddCommentAtPositionEx(LONG channel, ZEL::String text, DWORD record,
                                             DWORD offset, DWORD spaceId, LONG spaceWord) {
  if (!mDataInfo) return 1;
  // Two conversions in a fixed order: first from the page to the main data, then from there to the
  // block position that comments are stored with.
  const ULONGLONG main = ToMainDataPosition({spaceId, DWORD(spaceWord), 0}, PositionOf(record, offset));
  ULONGLONG position = 0;
  if (ToDataPosition(main, &position)) AddComment(channel, text, position);
  return 1;
}

int DTrevoDocument::OnOpenAddCommentDialog(LONG channel, DWORD block, DWORD offset) {
  if (mDataInfo) mDataInfo->OpenAddCommentDialog(DWORD(channel), block, offset);
  return 0;
}

// Acts only on the scroll flag; the two unnamed flags are ignored.
int DTrevoDocument::OnShowCommentAdvanced(DWORD number, bool, bool scroll, bool) {
  if (!scroll) return 0;
  // Straight into the document's tree: a macro being recorded keeps the command, not this.
  CComPtr<IMessage> show((new ShowCommentNameMessage(comments::kShowCommentMsg, number))->AsMessage());
  MessageEntry()->HandleMessage(show);
  return 0;
}

// A point selection takes the comment at its start and a range takes it at its middle. How the
// middle is found depends on the space, because ticks of pages have to be mapped to their source
// record first.
int DTrevoDocument::OnAddCommentAtInsertionPoint(LONG channel, ZEL::String text) {
  IAutoTrevoSelection *selection = mDataInfo ? mDataInfo->SelectionObject() : nullptr;
  VARIANT_BOOL has = VARIANT_FALSE;
  if (!selection || FAILED(selection->HasSelection(&has)) || !has) return 1;
  TickPosition start, end;
  selection->GetRange(&start, &end);
  DataSpaceId space;
  selection->GetDataSpace(&space);
  VARIANT_BOOL point = VARIANT_FALSE;
  selection->IsPointSelection(&point);
  const ULONGLONG from = PositionOf(DWORD(start.block), DWORD(start.offset));
  const ULONGLONG to = PositionOf(DWORD(end.block), DWORD(end.offset));
  ULONGLONG main;
  if (point) {
    main = ToMainDataPosition(space, from);
  } else if (space.id != VEKIds::DataSpacePages) {
    // The midpoint of the range's absolute ticks, back in its record.
    IRecordData *data = mDataInfo;
    // Ends are measured from the start of all records, and -1 marks an end whose record was not
    // found. With records of 100 and 50 ticks, a range from record 0 tick 80 to record 1 tick 20
    // runs from 80 to 120; its middle, 100, is record 1 tick 0.
    LONGLONG base = 0, a = -1, b = -1;
    const DWORD n = NumRecords(data);
    for (DWORD r = 0; r < n; ++r) {
      if (r == RecordOf(from)) a = base + TickOf(from);
      if (r == RecordOf(to)) b = base + TickOf(to);
      base += RecordLength(data, r);
    }
    if (a < 0 || b < 0) return 1;
    const LONGLONG mid = (LONGLONG(a) + LONGLONG(b)) / 2;
    main = AbsoluteTickToPosition(mid);
  } else {
    const ULONGLONG s = ToMainDataPosition(space, from);
    const ULONGLONG e = ToMainDataPosition(space, to);
    // The record is taken from the start. The sum is made in 64 bits, as two DWORD ticks could
    // overflow; 900 and 1001 give 950.
    main = PositionOf(RecordOf(s), DWORD((ULONGLONG(TickOf(s)) + TickOf(e)) / 2));
  }
  ULONGLONG position = 0;
  if (ToDataPosition(main, &position)) AddComment(channel, text, position);
  return 1;
}

// Undoes the summing of record lengths. A tick on a boundary belongs to the next record, and an
// empty record is passed over because no tick is below its end that was not below its start.
ULONGLONG DTrevoDocument::AbsoluteTickToPosition(LONGLONG tick) const {
  IRecordData *data = mDataInfo;
  const DWORD n = NumRecords(data);
  LONGLONG base = 0;
  for (DWORD r = 0; r < n; ++r) {
    const LONG length = RecordLength(data, r);
    if (tick < base + length) return PositionOf(r, DWORD(tick - base));
    base += length;
  }
  // Past every record: record -1, tick 0.
  return PositionOf(DWORD(-1), 0);
}

// ---------------------------------------------------------------------------------------
// Channel calculations

int DTrevoDocument::OnSetChannelCalculation(IMessage *message) {
  // The host makes the action from the message; if it cannot, nothing is executed and the result
  // is the same 1.
  CComPtr<IAction> action;
  if (mDataInfo &&
      SUCCEEDED(Trevo::Host::Get().MakeChannelCalc(*mDataInfo, message, &action.p)) && action)
    mDataInfo->Execute(action);
  return 1;
}

// ---------------------------------------------------------------------------------------
// Guide lines

void DTrevoDocument::StoreUnderKey(IMessage *message, DWORD id, DWORD a, DWORD b, bool twoValues,
                                   const GUID *guid) {
  // The message itself is the stored value. If the registrar, the key factory or the message is
  // missing, nothing is stored and the caller does not learn of it.
  ISettingsRegistrar *registrar = Registrar();
  IKeyFactory *keys = VEK::GetKeyFactory();
  if (!registrar || !keys || !message) return;
  CComPtr<ISettingsRegistrarKey> key;
  // With a single value the key leaves out b, so callers may pass anything for it.
  if (twoValues)
    keys->CreateKeyWith2(id, a, b, guid, &key.p);
  else
    keys->CreateKeyWithParams(id, a, guid, &key.p);
  if (key) registrar->Store(key, message);
}

int DTrevoDocument::OnSetGuidelinesInfo(IMessage *message) {
  const RecordReader in(message);
  const DWORD channel = in.U32Or(0), number = in.U32Or(1);
  // Keyed by channel and number, so each guide line of a channel has an entry of its own.
  StoreUnderKey(message, VEKIds::SetGuidelinesInfo, channel, number, true, nullptr);
  Fire(VEKIds::Document_7(), {channel});
  return 1;
}

int DTrevoDocument::OnSetGuidelineRegionInfo(IMessage *message) {
  const RecordReader in(message);
  const DWORD channel = in.U32Or(0);
  // Keyed by the channel alone, so a channel has one region entry whatever its guide line numbers.
  StoreUnderKey(message, VEKIds::SetGuidelineRegionInfo, channel, 0, false, nullptr);
  Fire(VEKIds::Document_7(), {channel});
  return 1;
}

int DTrevoDocument::OnSetGuidelineValue(IMessage *message) {
  const RecordReader in(message);
  const DWORD channel = in.U32Or(0), number = in.U32Or(1);
  const double value = in.F64(2);
  // Stored before the range check, so a value for another channel or number is still kept in the
  // settings but gets no variable and raises no event.
  StoreUnderKey(message, VEKIds::SetGuidelineValue, channel, number, true,
                &Trevo::kGuidelineValueKey);
  if (channel > 63 || (number != 1 && number != 2)) return 0;
  CComPtr<IZELCalcVariablesAccess> access;
  if (mDataInfo &&
      SUCCEEDED(mDataInfo->QueryInterface(IID_IZELCalcVariablesAccess,
                                          reinterpret_cast<void **>(&access.p))) &&
      access) {
    const ZEL::String name = Trevo::GuidelineVariableName(channel, number);
    CComPtr<IZELCalcVariable> variable;
    // The variable is looked up by name first and added only when missing, so later values go to
    // the one that is already there.
    if (FAILED(access->FindVariable(0, name.AsInterface(), &variable.p)) || !variable) {
      // Empties the pointer before its address is passed out again; a reference left by the lookup
      // would otherwise be overwritten and leak.
      variable.Release();
      if (SUCCEEDED(
              Trevo::Host::Get().MakeCalcVariable(name, mDataInfo->Identity(), &variable.p)) &&
          variable)
        access->AddVariable(DWORD(Trevo::kGuidelineChannelMask),
                            DWORD(Trevo::kGuidelineChannelMask >> 32), variable);
    }
    CComPtr<Trevo::IZELCalcValueVariable> valueFace;
    if (variable &&
        SUCCEEDED(variable->QueryInterface(Trevo::IID_IZELCalcValueVariable,
                                           reinterpret_cast<void **>(&valueFace.p))) &&
        valueFace)
      valueFace->SetValue(value);
  }
  // Raised after the value is set, so a listener that reads the variable finds the new one.
  Fire(VEKIds::Document_7(), {channel});
  return 1;
}
