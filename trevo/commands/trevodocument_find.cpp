// Find and select: the stored find run from the current selection, and the selections it
// makes.
#include <algorithm>
#include <cmath>

#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/selection/selectionmessage.h"
#include "printing/clipboard/textwriter.h"
#include "trevo/commands/findhandlers.h"
#include "trevo/commands/macrohandlers.h"
#include "trevo/document/trevodocument.h"

using Trevo::Host;
using Trevo::HasChannelData;
using Trevo::kAllKinds;
using Trevo::NumRecords;
using Trevo::PositionOf;
using Trevo::RecordLength;
using Trevo::RecordOf;
using Trevo::TickOf;
using Trevo::TickPositionOf;

namespace {

// The cast cuts toward zero, so this rounds to the nearest tick for values from zero up: 2.4 gives
// 2 and 2.5 gives 3.
LONG Rounded(double ticks) { return LONG(ticks + 0.5); }

}  // namespace

namespace Trevo {

// Turns a time span into a tick range beside or around a tick, held within the record. With a
// period of 0.25 s, 1.1 s is 4.4 ticks and counts as n = 5. For tick 10 in a record of 100, around
// gives 8 to 13, before gives 5 to 10, and the default gives 10 to 15.
void PeriodRange(LONG mode, double seconds, double period, LONG length, LONG tick, LONG *start,
                 LONG *end) {
  const double p = period > 0.0 && std::isfinite(period) ? period : 0.001;
  const double L = length > 0 ? double(length) : 0.0;
  double n;
  // A time longer than the record, or none that is finite, is the record's length.
  if (!std::isfinite(seconds) || std::fabs(seconds) / p > L) {
    // A negative time gives no ticks. Not-a-number fails the comparison and so takes the full
    // length.
    n = seconds < 0.0 ? 0.0 : L;
  } else {
    if (seconds != 0.0) seconds = std::ceil(seconds / p) * p;
    // Any part of a tick counts as a whole one, and a negative time ends as 0.
    n = std::max(0.0, std::ceil(seconds / p));
  }
  const double w = double(tick);
  double s, e;
  switch (mode) {
    // An odd count puts its extra tick after the position: 5 splits into 2 before and 3 after.
    case kSelectAround:
      s = std::max(0.0, w - std::floor(n / 2));
      e = std::min(L, w + std::ceil(n / 2));
      break;
    case kSelectBefore:
      s = std::max(0.0, w - n);
      e = w;
      break;
    default:
      s = w;
      e = std::min(L, w + n);
      break;
  }
  *start = Rounded(s);
  *end = Rounded(e);
}

// Mode 3 scrolls to the selection's end, modes 0 and 1 to its middle, and other modes to its
// start. The start also serves when no middle is available. GetMidPosition must answer exactly
// S_OK, so a success code such as S_FALSE falls back too.
ULONGLONG SelectionScrollPosition(IAutoTrevoSelection *selection, LONG mode) {
  if (!selection) return 0;
  TickPosition start, end;
  selection->GetRange(&start, &end);
  if (mode == 3) return PositionOf(end);
  if (mode == 0 || mode == 1) {
    CComPtr<ITrevoDataSelection> points;
    ULONGLONG point = 0;
    if (SUCCEEDED(selection->QueryInterface(IID_ITrevoDataSelection,
                                            reinterpret_cast<void **>(&points.p))) &&
        points && points->GetMidPosition(&point) == S_OK)
      return point;
  }
  return PositionOf(start);
}

}  // namespace Trevo

// ---------------------------------------------------------------------------------------
// Selections

void DTrevoDocument::SelectRange(ULONGLONG start, ULONGLONG end, LONG channel,
                                 const DataSpaceId &space) {
  CComPtr<IAutoTrevoSelection> selection;
  // Attach adopts the reference from Create without adding one. The selection is built as a
  // message and sent, not written into the document's current selection object directly.
  selection.Attach(SelectionMessage2::Create(Trevo::kSelectionMessageFlags));
  if (!selection) return;
  const TickPosition from = TickPositionOf(start), to = TickPositionOf(end);
  selection->SetDataSpaceAndRange(&space, &from, &to);
  static constexpr double kBand[2] = {32000.0, -32000.0};
  // Channel -1 stands for every display channel; any other value selects that single channel.
  if (channel == -1) {
    for (LONG c = 0; c < DisplayChannels(); ++c)
      selection->AssignChannelRangeAndSelect(c, kBand, VARIANT_TRUE);
  } else {
    selection->AssignChannelRangeAndSelect(channel, kBand, VARIANT_TRUE);
  }
  CComPtr<IMessage> message;
  selection->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
  SendOwn(message);
}

void DTrevoDocument::SelectPeriod(ULONGLONG position, LONG channel, LONG mode, double seconds,
                                  const DataSpaceId &space) {
  CComPtr<IRecordData> data = SpaceData(space);
  const DWORD record = RecordOf(position);
  double period = 0.0;
  // Written as a negated comparison so that a not-a-number interval is caught along with zero and
  // negative ones; all fall back to 0.001 s.
  if (!data || FAILED(data->GetTickInterval(kAllKinds, record, &period)) || !(period > 0.0))
    period = 0.001;
  LONG start = 0, end = 0;
  Trevo::PeriodRange(mode, seconds, period, RecordLength(data, record), LONG(TickOf(position)),
                     &start, &end);
  // Both ends use the record of the given position, so a period does not run on into a
  // neighbouring record.
  SelectRange(PositionOf(record, DWORD(start)), PositionOf(record, DWORD(end)), channel, space);
}

void DTrevoDocument::ScrollToSelection(LONG mode) {
  IDataDisplay *display = Trevo::Host::Get().DataDisplay(*this);
  IAutoTrevoSelection *selection = mDataInfo ? mDataInfo->SelectionObject() : nullptr;
  if (!display || !selection) return;
  // The position is passed as one in the main records, which is why FindAndSelect converts page
  // positions before it selects.
  const DataKindRecord main{VEKIds::DataSpaceRecords, 0};
  display->ScrollToPosition(Trevo::SelectionScrollPosition(selection, mode), &main, DWORD(mode));
}

// ---------------------------------------------------------------------------------------
// Find

int DTrevoDocument::OnFind(IMessage *) { return FindAndSelect(nullptr); }

// Runs the stored find from the edge of the current selection, selects what it finds and scrolls
// there. It answers 1 on every path; whether something was found is reported through
// SetFindResult. The early returns, such as no stored find, leave that result untouched.
int DTrevoDocument::FindAndSelect(IMessage *) {
  IAutoTrevoSelection *selection = mDataInfo ? mDataInfo->SelectionObject() : nullptr;
  ISettingsRegistrar *registrar = Registrar();
  IKeyFactory *keys = VEK::GetKeyFactory();
  if (!selection || !registrar || !keys) return 1;
  DataSpaceId space;
  selection->GetDataSpace(&space);
  CComPtr<IRecordData> data = SpaceData(space);

  CComPtr<ISettingsRegistrarKey> key;
  CComPtr<IUnknown> stored;
  if (FAILED(keys->CreateKey(VEKIds::Find, 0, &key.p)) || !key ||
      FAILED(registrar->Lookup(key, &stored.p)) || !stored)
    return 1;
  Trevo::FindDlgMessage *request = Trevo::FindDlgMessage::Of(stored);
  if (!request || !request->Find) return 1;
  // A reference into the stored object, so stored must stay alive until the last use of find
  // below.
  const Trevo::FindDialogData &find = *request;
  CComPtr<Trevo::ITrevoFind> kind = request->Find;
  LONG flags = 0;
  if (CComPtr<Trevo::IFindClass> findClass = Trevo::FindClassOf(kind)) findClass->GetFlags(&flags);

  // Index -1 means the first selected channel. The preset 0xFFFFFFFF becomes -1 in the cast, so if
  // no channel is selected the search ends here.
  LONG channel = find.ChannelIndex;
  if (channel == -1) {
    DWORD first = 0xFFFFFFFF;
    selection->GetFirstSelectedChannel(&first);
    channel = LONG(first);
    if (channel == -1) return 1;
  }
  VARIANT_BOOL has = VARIANT_FALSE;
  selection->HasSelection(&has);
  TickPosition from, to;
  if (has) selection->GetRange(&from, &to);
  const ULONGLONG oldStart = PositionOf(from), oldEnd = PositionOf(to);

  // Where the find kind lets the user choose, Direction 1 means forward. Otherwise the kind's own
  // flag decides, and with no flags known it is forward.
  const bool forward = (flags & Trevo::FindFlagUserDirection) ? find.Direction == 1
                                                              : !(flags & Trevo::FindFlagBackward);
  ULONGLONG searchStart =
      forward || find.SetAction == Trevo::kSetEndOfSelection ? oldEnd : oldStart;
  // Steps one tick on, so that a repeated search does not stop at the place it started from. In
  // records of 1000 ticks, tick 998 becomes 999, and tick 999 becomes tick 0 of the next record.
  // In the last record it becomes 1000, one past the end.
  if (forward && !(flags & Trevo::FindFlagKeepStart)) {
    const DWORD record = RecordOf(searchStart);
    const DWORD n = NumRecords(data);
    if (record < n) {
      const DWORD tick = TickOf(searchStart);
      if (LONG(tick) + 1 < RecordLength(data, record))
        searchStart = PositionOf(record, tick + 1);
      else if (record + 1 < n)
        searchStart = PositionOf(record + 1, 0);
      else
        searchStart = PositionOf(record, tick + 1);
    }
  }

  Host &services = Trevo::Host::Get();
  DataSpaceId searchSpace = space;
  CComPtr<IRecordData> searchData = data;
  // A find kind that does not handle data spaces itself cannot search pages, so the start is
  // mapped to the main records and the search runs there.
  if (!(flags & Trevo::FindFlagDataSpace) && space.id == VEKIds::DataSpacePages) {
    searchStart = ToMainDataPosition(space, searchStart);
    searchSpace = {VEKIds::DataSpaceRecords, 0, 0};
    searchData = SpaceData(searchSpace);
  }

  ULONGLONG found = kNoPosition;
  // Preset to the space searched, so a find that does not set it still has a valid one.
  DataSpaceId foundSpace = searchSpace;
  const HRESULT hr = kind->Find(mDataInfo->AutoInterface(), searchData, DWORD(channel), find.Direction,
                                searchStart, &found, &foundSpace);
  // Only S_OK counts as found; other success codes are treated as nothing found.
  if (hr != S_OK) {
    services.SetFindResult(*mDataInfo, false);
    Trevo::MacroPlayerFace *player = services.MacroPlayer();
    // Read before BreakBlock, so the decision to show the message rests on the state during the
    // search.
    const bool playing = player && player->IsPlaying();
    if (player) player->BreakBlock();
    // A user's own search that finds nothing says so; a playing macro goes on silently, and
    // a search the user stopped says nothing.
    if (!playing && hr != E_ABORT && Trevo::Host::Get().IsApplicationVisible())
      services.MessageBox(ZEL::String(u"Nothing was found."), MB_OK | MB_ICONINFORMATION);
    return 1;
  }
  if (foundSpace.id == VEKIds::DataSpacePages) {
    found = ToMainDataPosition(foundSpace, found);
    foundSpace = {VEKIds::DataSpaceRecords, 0, 0};
  }
  services.SetFindResult(*mDataInfo, true);

  CComPtr<IRecordData> foundData = SpaceData(foundSpace);
  ULONGLONG foundNext = found;
  // Normally the find covers one tick, for example 40 to 41. With the exact flag, or at the end of
  // the record, both ends are the same position. The length test also keeps the increment inside
  // the record.
  if (!(flags & Trevo::FindFlagExactPosition) &&
      LONG(TickOf(found)) < RecordLength(foundData, RecordOf(found)))
    foundNext = found + 1;
  // SelectRange reads -1 as all display channels, so both SelectAll and the index -2 end up there.
  const LONG selectChannel = find.SelectAll || find.ChannelIndex == -2 ? -1 : channel;
  switch (find.SetAction) {
    case Trevo::kSetActivePoint:
      SelectRange(found, foundNext, selectChannel, foundSpace);
      break;
    case Trevo::kSetPeriod:
      // A period before the find ends one tick past it, so the found tick is included: found at 40
      // with 5 ticks selects 36 to 41.
      SelectPeriod(find.SelectMode == Trevo::kSelectBefore ? foundNext : found, selectChannel,
                   find.SelectMode, find.SelectTime, foundSpace);
      break;
    case Trevo::kSetToPreviousPoint: {
      // Without a selection there is no previous point, so the range starts at the find itself.
      const ULONGLONG previous = has ? (forward ? oldEnd : oldStart) : found;
      SelectRange(previous, forward ? foundNext : found, selectChannel, foundSpace);
      break;
    }
    case Trevo::kSetEndOfSelection:
      // Before the old start, the range runs from it to one tick after it.
      if (has && found < oldStart)
        SelectRange(oldStart, oldStart + 1, selectChannel, foundSpace);
      else
        SelectRange(has ? oldStart : found, foundNext, selectChannel, foundSpace);
      break;
    default:
      break;
  }
  // Has to follow the selection messages, because the scroll position is worked out from the
  // document's current selection. It also runs when the action selected nothing, and then uses the
  // selection as it was.
  ScrollToSelection(find.DataDisplayMode);
  return 1;
}
