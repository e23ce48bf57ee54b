/*
 * Turns the argument list of an automation call into a message object. A Make function clears the
 * out-pointer, resets the noted argument to -1 and checks the count before anything is converted;
 * conversion and construction then run in a lambda inside Build, which turns exceptions into an
 * HRESULT and hands over one reference. At maps a call-order index onto the reversed argument
 * array and notes it, so the index of a failing conversion is still known after the call.
 * Arguments are converted into locals before the message is created, so a failed conversion leaves
 * no message behind.
 */
#include "catalogue/params/named.h"

#include <new>

#include "catalogue/params/msgdata.h"
#include "framework/vekids.h"
#include "messages/docmessages.h"
#include "messages/findmessage.h"
#include "messages/namedmessages.h"
#include "messages/values/valuemessages.h"

namespace ZEL::catalogue_params {

namespace {

// Named arguments count as a wrong argument count. A call without arguments may come with a null
// rgvarg; with one or more the array must be there.
bool CountIs(DISPPARAMS *args, UINT low, UINT high) {
  return args && args->cNamedArgs == 0 && args->cArgs >= low && args->cArgs <= high &&
         (args->cArgs == 0 || args->rgvarg);
}

// Argument i of the call (0 the first), noted as the one being read.
const VARIANT &At(DISPPARAMS *args, UINT i) {
  // Noted before the conversion runs, so that a throw in the caller leaves this index standing.
  ReadingArgument(int(i));
  // Automation stores arguments last first: of 9, i = 8 reads rgvarg[0] and i = 0 reads rgvarg[8].
  // i must be below cArgs, which CountIs has to establish first, or the unsigned subtraction
  // wraps.
  return args->rgvarg[args->cArgs - 1 - i];
}

// Runs make under the handler every builder shares; the message it returns is handed out
// with one reference.
template <class Make>
HRESULT Build(IMessage **message, Make make) {
  if (!message) return E_POINTER;
  *message = nullptr;
  try {
    IMessage *made = make();
    // Reached only when make returned; an exception skips it and keeps the failing argument's
    // index noted.
    ReadingArgument(-1);
    if (!made) return E_FAIL;
    made->AddRef();
    *message = made;
    return S_OK;
  } catch (const XZEL &e) {
    return e.GetCode();
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

HRESULT MakeFindMessage(DISPPARAMS *args, IMessage **message) {
  // Build clears the pointer too, but a wrong count returns before Build is entered, and the
  // caller must find null there as well.
  if (message) *message = nullptr;
  ReadingArgument(-1);
  if (!CountIs(args, 9, 9)) return DISP_E_BADPARAMCOUNT;
  return Build(message, [&]() -> IMessage * {
    const String findData = Argument<String>(At(args, 8));
    const String findType = Argument<String>(At(args, 7));
    const LONG direction = Argument<LONG>(At(args, 6));
    const bool selectAll = Argument<bool>(At(args, 5));
    const LONG dataDisplayMode = Argument<LONG>(At(args, 4));
    const double selectTime = Argument<double>(At(args, 3));
    const LONG selectMode = Argument<LONG>(At(args, 2));
    const LONG setAction = Argument<LONG>(At(args, 1));
    const LONG channelIndex = Argument<LONG>(At(args, 0));
    return (new Trevo::FindDlgMessage(channelIndex, setAction, selectMode, selectTime,
                                      dataDisplayMode, selectAll, direction, findType, findData))
        ->AsMessage();
  });
}

HRESULT MakeMarkerMessage(DWORD flags, DISPPARAMS *args, IMessage **message) {
  if (message) *message = nullptr;
  ReadingArgument(-1);
  if (!CountIs(args, 7, 7)) return DISP_E_BADPARAMCOUNT;
  return Build(message, [&]() -> IMessage * {
    const LONG blockIndex = Argument<LONG>(At(args, 0));
    const LONG blockOffset = Argument<LONG>(At(args, 1));
    const float value = Automation::VariantToFloat(At(args, 2));
    const LONG channel = Argument<LONG>(At(args, 3));
    const bool active = Argument<bool>(At(args, 4));
    const DWORD aspectType = Argument<VEKId>(At(args, 5));
    const LONG aspectIndex = Argument<LONG>(At(args, 6));
    auto *marker = new TrevoClient::MarkerMessage2(VEKIds::SetMarker, flags);
    marker->blockIndex = blockIndex;
    marker->blockOffset = blockOffset;
    marker->channel = channel;
    marker->value = value;
    // The record holds a number, so the flag is stored as exactly 1 or 0.
    marker->active = active ? 1 : 0;
    marker->word = 1;
    marker->aspectType = aspectType;
    marker->aspectIndex = aspectIndex;
    marker->further1 = 0;
    marker->further2 = 0x80000000;
    return marker->AsMessage();
  });
}

HRESULT MakeDragRectsMessage(DWORD id, bool withView, DISPPARAMS *args, IMessage **message) {
  if (message) *message = nullptr;
  ReadingArgument(-1);
  if (!CountIs(args, 2, withView ? 3 : 2)) return DISP_E_BADPARAMCOUNT;
  return Build(message, [&]() -> IMessage * {
    // The order decides which failure is reported: second argument, then the positions, then the
    // third. The second must convert even when the third is about to replace its value.
    DWORD view = Argument<VEKId>(At(args, 1));
    const Automation::SafeArray<float> positions =
        Automation::SafeArray<float>::FromVariant(At(args, 0));
    if (args->cArgs == 3) view = Argument<VEKId>(At(args, 2));
    PositionDragRectsMsg::Positions values;
    for (ULONG i = 0; i < positions.Count(); ++i) values.Add(positions[i]);
    return (new PositionDragRectsMsg(id, values, view))->AsMessage();
  });
}

HRESULT MakeChanCalcMessage(DWORD flags, DISPPARAMS *args, IMessage **message) {
  if (message) *message = nullptr;
  ReadingArgument(-1);
  if (!CountIs(args, 3, 3)) return DISP_E_BADPARAMCOUNT;
  return Build(message, [&]() -> IMessage * {
    const DWORD calcType = Argument<VEKId>(At(args, 0));
    const LONG channel = Argument<LONG>(At(args, 1));
    CComPtr<IPersistObject> settings = Automation::VariantToPersistObject(At(args, 2));
    auto *calc = new SetChanCalcMsg(VEKIds::SetChannelCalculation, flags);
    // The channel is read as signed and stored unsigned, so -1 becomes 0xFFFFFFFF.
    calc->SetCalculation(calcType, DWORD(channel), settings);
    return calc->AsMessage();
  });
}

HRESULT MakeShowCommentMessage(DWORD flags, DISPPARAMS *args, IMessage **message) {
  if (message) *message = nullptr;
  ReadingArgument(-1);
  if (!CountIs(args, 1, 1)) return DISP_E_BADPARAMCOUNT;
  return Build(message, [&]() -> IMessage * {
    const DWORD number = Argument<DWORD>(At(args, 0));
    return (new ShowCommentNameMessage(0x800C0034, number, flags))->AsMessage();
  });
}

HRESULT MakeSelectInSecondsMessage(DWORD id, DWORD flags, DISPPARAMS *args, IMessage **message) {
  if (message) *message = nullptr;
  ReadingArgument(-1);
  if (!CountIs(args, 1, 1)) return DISP_E_BADPARAMCOUNT;
  return Build(message, [&]() -> IMessage * {
    const bool seconds = Argument<bool>(At(args, 0));
    return (new BoolMessage(id, seconds, flags))->AsMessage();
  });
}

}  // namespace ZEL::catalogue_params
