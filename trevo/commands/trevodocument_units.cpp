// The Units Conversion dialog of a document and the messages that apply its results.
#include <algorithm>
#include <memory>

#include "analysis/units/unitsrequest.h"
#include "data/blocks/enuminterfaces.h"
#include "data/recording/record.h"
#include "data/settings/channelinterfaces.h"
#include "data/units/unitsconv.h"
#include "framework/application.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/channelmessages.h"
#include "trevo/commands/commandhost.h"
#include "trevo/commands/dialoghandlers.h"
#include "trevo/commands/macrohandlers.h"
#include "trevo/commands/unitshandlers.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/document/trevodocument.h"
#include "utility/text/numtext.h"

using Trevo::Host;
using Trevo::HasChannelData;
using Trevo::kAllKinds;

namespace {

constexpr DWORD kCalcUserUnits = 0x40000000;  // bit 30: the channel takes user units
constexpr DWORD kCalcRawUnits = 0x80000000;   // bit 31: treated as a raw channel

}  // namespace

namespace Trevo {

// Collects the samples the dialog previews. A position has the record in its upper 32 bits and the
// tick in its lower 32. The result code tells why there is no preview: no data, data spread over
// several records, or an empty selection.
LONG ReadUnitsPreview(IRecordData *data, DWORD channel, ULONGLONG start, ULONGLONG end,
                      std::vector<float> *samples) {
  samples->clear();
  const DWORD first = DWORD(start >> 32), last = DWORD(end >> 32);
  if (!data || first != last) {
    // A range over several records is never sampled; one record with data for the channel is
    // enough to report that case. With no data object the loop does not run.
    for (DWORD r = first; data && r <= last; ++r)
      if (HasChannelData(data, r, LONG(channel))) return kUnitsSeveralRecords;
    return kUnitsNoData;
  }
  if (!HasChannelData(data, first, LONG(channel))) return kUnitsNoData;
  // Rejects empty and reversed ranges, which also keeps the unsigned subtraction below from
  // wrapping to a huge count.
  if (DWORD(end) <= DWORD(start)) return kUnitsNoSelection;
  const size_t wanted = std::min<size_t>(size_t(DWORD(end) - DWORD(start)), kMaxUnitsPreview);
  IEnumFloatEx *values = nullptr;
  if (FAILED(data->MakeFloatEnum(kAllKinds, channel, start, LONG(DWORD(end)), nullptr, &values)) ||
      !values)
    return kUnitsNoData;
  CComPtr<IUnknown> hold;
  // Attach takes over the reference the call returned, so each way out releases the enumerator.
  hold.Attach(values);
  constexpr size_t kChunk = 16384;
  size_t count = 0;
  while (count < wanted) {
    const size_t ask = std::min(kChunk, wanted - count);
    if (samples->size() < count + ask)
      samples->resize(std::max(count + ask, samples->size() + samples->size() / 2));
    ULONG got = 0;
    // A failed read counts as no samples, which ends the loop and keeps what was read before.
    if (FAILED(values->Next(ULONG(ask), samples->data() + count, &got))) got = 0;
    count += got;
    if (got < ask) break;
  }
  // Cuts off the room that was reserved but not filled.
  samples->resize(count);
  return kUnitsPreview;
}

// Finds the conversion in force and returns a copy of it, so that edits to the result leave the
// document's own object alone. The calculation is tried first, then the recorded data if a range
// is given, otherwise the channel settings; a default conversion stands in if none has one.
CComPtr<IUnknown> CurrentUnitsConversion(IRecordData *data, IUnknown *channelSettings,
                                         DWORD channel, const ULONGLONG *range, bool calculated) {
  // Points into an object held by fromRecord or fromSettings, which is why both are declared at
  // function level: they must live until the copy at the end is made.
  const UnitConvData *found = nullptr;
  CComPtr<IUnitsConversion> fromCalculation;
  if (calculated && data) {
    CComPtr<ITrevoSetCalcData> services;
    CComPtr<IOffLineData> calculation;
    CComPtr<ICalculationSettings> settings;
    if (SUCCEEDED(
            data->QueryInterface(IID_ITrevoSetCalcData, reinterpret_cast<void **>(&services.p))) &&
        services &&
        services->FindCalculation(ULONGLONG(ZELData::kCalculatedKind) << 32 | channel,
                                  &calculation.p) == S_OK &&
        calculation &&
        SUCCEEDED(calculation->QueryInterface(IID_ICalculationSettings,
                                              reinterpret_cast<void **>(&settings.p))) &&
        settings)
      settings->GetUnitsConversion(&fromCalculation.p);
    void *rep = nullptr;
    // A calculation whose conversion is missing or of another class does not end the search; the
    // sources below are tried next.
    if (fromCalculation &&
        SUCCEEDED(fromCalculation->QueryInterface(IID_UnitConvRepIdentity, &rep)) && rep) {
      CComPtr<IUnknown> copy;
      copy.Attach(
          static_cast<IUnitsConversion *>(new UnitConvRep(static_cast<UnitConvRep *>(rep)->data)));
      return copy;
    }
  }
  CComPtr<UnitConvRep> fromRecord;
  if (range && data) {
    for (DWORD r = DWORD(range[0] >> 32); r <= DWORD(range[1] >> 32); ++r) {
      if (!HasChannelData(data, r, LONG(channel))) continue;
      data->GetUnitsConversion(kAllKinds, r, channel, &fromRecord.p);
      // The first record in the range with data for the channel decides, even if it has no
      // conversion; later records are not consulted.
      break;
    }
    if (fromRecord) found = &fromRecord->data;
  }
  CComPtr<IUnitsConversion> fromSettings;
  // Settings are consulted only without a range. With one, the recorded data speaks for itself and
  // no settings are passed in.
  if (!range && channelSettings) {
    CComPtr<IZELChannelSettings> settings;
    if (SUCCEEDED(channelSettings->QueryInterface(IID_IZELChannelSettings,
                                                  reinterpret_cast<void **>(&settings.p))) &&
        settings)
      settings->GetUnitsConversion(0, LONG(channel), &fromSettings.p);
    void *rep = nullptr;
    if (fromSettings && SUCCEEDED(fromSettings->QueryInterface(IID_UnitConvRepIdentity, &rep)) &&
        rep)
      found = &static_cast<UnitConvRep *>(rep)->data;
  }
  CComPtr<IUnknown> copy;
  copy.Attach(static_cast<IUnitsConversion *>(found ? new UnitConvRep(*found)
                                                    : new UnitConvRep(UnitConvData())));
  return copy;
}

void FillUnitsRequest(const UnitsDialogParams &params, IUnitLibrary *library,
                      UnitsConversionRequest &request) {
  request.library = library;
  request.channel = INT32(params.channel);
  request.channelKind = INT32(params.channelKind);
  // A conversion of another class, or none, leaves the request's default definition in place.
  if (UnitConvRep *rep = UnitConvRep::Of(params.conversion)) request.definition = rep->data;
  if (params.selectionStart != kNoPosition) {
    // A start of 0x0000000200000010 becomes record 2, tick 16. Without a selection both fields
    // keep their defaults.
    request.firstRecord = INT32(params.selectionStart >> 32);
    request.firstTick = INT32(DWORD(params.selectionStart));
  }
  // The request gets its own constant copy of the samples, so the later write-back to params
  // cannot disturb them.
  request.samples = std::make_shared<const std::vector<float>>(params.preview);
  request.sampleCount = INT32(params.preview.size());
  request.selectedBlocksAllowed = params.hasData;
  request.allDataAllowed = params.editable;
  request.newDataAllowed = true;
  request.traceColour = params.colour;
  request.mode = INT32(params.action);
  request.dataState = INT32(params.dataState);
}

void ReadUnitsRequest(const UnitsConversionRequest &request, UnitsDialogParams &params) {
  const UnitConvData &d = request.definition;
  params.action = LONG(request.mode);
  CComPtr<IUnitsConversion> chosen;
  if (SUCCEEDED(d.CreateConversion(&chosen.p)) && chosen) {
    // The old reference is released first because QueryInterface writes over the raw pointer. If
    // no conversion could be created, the earlier one stays.
    params.conversion.Release();
    chosen->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&params.conversion.p));
  }
  params.conversionText = UnitConvText::Format(d.raw1, d.user1, d.raw2, d.user2, d.userUnit.text);
  auto prefix = [](int index) {
    const WCHAR c = ZEL::SIPrefixIndexChar(index);
    ZEL::String text;
    // An index that maps to no character or to a space means no prefix, and is passed on as empty
    // text.
    if (c && c != u' ') text += c;
    return text;
  };
  params.basePrefix = prefix(d.base.prefixIndex);
  params.userPrefix = prefix(d.userPrefixIndex);
  params.decimals = DWORD(d.userDecimals);
  params.enabled = d.userEnabled ? 1 : 0;
}

int CommandHost::RunUnitsDialog(DocDataInfo &data, UnitsDialogParams &params,
                                    IMessageHandler *target) {
  ITrevoApplication *app = VEK::GetTrevoApplication();
  if (!app) return IDCANCEL;
  CComPtr<IUnitLibrary> library;
  app->GetUnitLibrary(0, &library.p);
  UnitsConversionRequest request;
  FillUnitsRequest(params, library, request);
  HWND main = nullptr;
  if (IVEKApplication *vek = data.Application()) vek->GetMainWindow(&main);
  const HRESULT answer =
      app->RunUnitsConversionDialog(main, &request, target, data.AutoInterface());
  // Any answer but 0 is reported as a cancel and leaves params as they were; the caller may read
  // results only after a return of 0.
  if (answer != 0) return IDCANCEL;
  ReadUnitsRequest(request, params);
  return 0;
}

}  // namespace Trevo

// ---------------------------------------------------------------------------------------
// The messages

int DTrevoDocument::ApplyUnitsMessage(IMessage *message, LONG mode) {
  auto *units = dynamic_cast<ZELTarnivox::SetUnitsConversionMsg *>(message);
  if (!mDataInfo || !units) return 1;
  Trevo::Host::Get().SetUnitsConversion(*mDataInfo, mode, units->channel,
                                            units->conversion.Get());
  return 1;
}

int DTrevoDocument::OnSetUnitsConversionInChannel(IMessage *message) {
  return ApplyUnitsMessage(message, 0);
}
int DTrevoDocument::OnSetUnitsConversionInSelection(IMessage *message) {
  return ApplyUnitsMessage(message, 1);
}
int DTrevoDocument::OnSetUnitsConversionSetting(IMessage *message) {
  return ApplyUnitsMessage(message, 2);
}

int DTrevoDocument::OnSetCalcUserUnits(IMessage *message) {
  // The field order, channel, enabled, text, base prefix, user prefix, decimals, is the one
  // OnUnitsConversionDialog writes; the two must change together.
  const Trevo::RecordReader in(message);
  const DWORD channel = in.U32Or(0);
  const DWORD enabled = in.U32Or(1);
  const ZEL::String text = in.Text(2), basePrefix = in.Text(3), userPrefix = in.Text(4);
  const DWORD decimals = in.U32Or(5);
  CComPtr<IUnitsConversion> conversion;
  ZEL::String why, caption;
  int failure = 0;
  // The texts are parsed before anything is stored or applied, so a bad record has no effect.
  if (FAILED(UnitConvText::Parse(int(enabled), text, basePrefix, userPrefix, int(decimals),
                                 &conversion.p, &why, &caption, &failure)) ||
      !conversion)
    return 0;
  if (!mDataInfo) return 1;
  Host &services = Trevo::Host::Get();
  DWORD flags = 0, kind = 0;
  ISettingsRegistrar *registrar = Registrar();
  IKeyFactory *keys = VEK::GetKeyFactory();
  if (services.ChannelCalculation(*mDataInfo, channel, &flags, &kind) && registrar && keys) {
    // Kept with the settings, stored as not enabled.
    CComPtr<ISettingsRegistrarKey> key;
    // Kind and channel are both part of the key, which keeps the entries of different channels
    // apart.
    keys->CreateKeyWith3(VEKIds::SetCalcUserUnits, kind, channel, 2, nullptr, &key.p);
    Trevo::RecordWriter record;
    record.U32(channel).U32(0).Text(text).Text(basePrefix).Text(userPrefix).U32(decimals);
    CComPtr<IMessage> stored;
    if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
      maker->MakeMessage(VEKIds::SetCalcUserUnits, 0x20, 0, key, record.Data(), &stored.p);
    if (key && stored) registrar->Store(key, stored);
  }
  // Applied even when nothing could be stored above; storing depends on a calculation being found,
  // this does not.
  services.SetCalcUserUnits(*mDataInfo, channel, conversion);
  return 1;
}

// ---------------------------------------------------------------------------------------
// The dialog

int DTrevoDocument::OnUnitsConversionDialog(DWORD channel) {
  Host &services = Trevo::Host::Get();
  if (!mDataInfo || Controller()->CanChangeSettings() == 0) return 1;
  Trevo::MacroPlayerFace *player = services.MacroPlayer();
  // Units cannot be changed by dialog while the controller is busy or a macro plays.
  if (Controller()->IsIdle(0, 0) == 0 || (player && player->IsPlaying())) return 1;

  Trevo::UnitsDialogParams params;
  params.channel = channel;
  DWORD flags = 0, kind = 0;
  if (services.ChannelCalculation(*mDataInfo, channel, &flags, &kind)) {
    // The user-units bit is tested first, so flags of 0xC0000000 give kind 2, while 0x80000000
    // alone goes on as a raw channel. A calculation with neither bit has no units to convert, and
    // the user is told so.
    if (flags & kCalcUserUnits) {
      params.channelKind = 2;
    } else if (!(flags & kCalcRawUnits)) {
      services.MessageBox(services.LoadText(Trevo::kStringNoUnitsForCalculation), MB_OK);
      return 1;
    }
  }
  params.rawChannel = params.channelKind != 2;

  IAutoTrevoSelection *selection = mDataInfo->SelectionObject();
  VARIANT_BOOL has = VARIANT_FALSE;
  if (selection) selection->HasSelection(&has);
  if (has) {
    TickPosition a, b;
    selection->GetRange(&a, &b);
    const ULONGLONG start = ULONGLONG(DWORD(a.block)) << 32 | DWORD(a.offset);
    const ULONGLONG end = ULONGLONG(DWORD(b.block)) << 32 | DWORD(b.offset);
    params.selectionStart = start;
    params.dataState = Trevo::ReadUnitsPreview(mDataInfo, channel, start, end, &params.preview);
    params.hasData = params.rawChannel;
    // The conversion is taken from the selected data itself, hence the null channel settings; the
    // branch without a selection does the reverse and passes settings but no range.
    const ULONGLONG range[2] = {start, end};
    params.conversion =
        Trevo::CurrentUnitsConversion(mDataInfo, nullptr, channel, range, !params.rawChannel);
  } else {
    // The channel settings of the document's settings, where "All and new data" keeps the
    // channel's conversion.
    IUnknown *channels = nullptr;
    // The document's own settings class gives direct access to its channel settings; any other
    // implementation is asked through its interface. With no settings at all the pointer stays
    // null and a default conversion results.
    if (auto *settings = dynamic_cast<Trevo::SettingsDocument *>(mDataInfo->Settings().get()))
      channels = static_cast<IZELChannelSettings *>(&settings->Rep());
    else if (mDataInfo->Settings())
      channels = mDataInfo->Settings()->ChannelSettingsFace();
    params.conversion =
        Trevo::CurrentUnitsConversion(mDataInfo, channels, channel, nullptr, !params.rawChannel);
  }
  COLORREF colour = 0;
  if (SUCCEEDED(mDataInfo->AutoInterface()->QueryChannelColourRef(LONG(channel), &colour)))
    params.colour = colour;

  Trevo::ModalCommandGuard guard(VEKIds::OpenUnitsConversionDialog, ShowsDialogs());
  // Leaving here sends nothing, so a cancelled dialog changes neither the document nor a macro.
  if (!guard.ShowDialog() || services.RunUnitsDialog(*mDataInfo, params, guard.Target()) != 0)
    return 1;
  const DWORD answered = params.channelKind;
  // Kind 2 must match exactly, while kind 4 is read from the low byte and only without bit
  // 0x20000000: 0x00000104 counts as calculated, 0x20000004 does not.
  const bool calculated = answered == 2 || ((answered & 0xFF) == 4 && !(answered & 0x20000000));
  if (calculated) {
    Trevo::RecordWriter record;
    record.U32(channel)
        .U32(params.enabled)
        .Text(params.conversionText)
        .Text(params.basePrefix)
        .Text(params.userPrefix)
        .U32(params.decimals);
    const MessageIdRecord id{VEKIds::SetCalcUserUnits, 32, nullptr, record.Data()};
    // The result travels as a message to the guard's target instead of being applied directly, so
    // it takes the same route as the other branch.
    SendIdMessage(guard.Target(), id, 0);
  } else {
    // The action chosen in the dialog selects the message id; anything but 1 or 2 falls back to
    // the first mode.
    const DWORD id = params.action == 1   ? VEKIds::DataOperationMode1
                     : params.action == 2 ? VEKIds::Space87D10240_2()
                                          : VEKIds::DataOperationMode0;
    auto *message = new ZELTarnivox::SetUnitsConversionMsg(id, 0, channel);
    CComPtr<IMessage> hold(message->AsMessage());
    CComPtr<IUnitsConversion> chosen;
    // The message carries a conversion only if one is present and offers the interface; it is sent
    // either way.
    if (params.conversion && SUCCEEDED(params.conversion->QueryInterface(
                                 IID_IUnitsConversion, reinterpret_cast<void **>(&chosen.p))))
      UnitConvHandle::BindConversion(message->conversion, chosen);
    guard.Target()->HandleMessage(hold);
  }
  // Comes last, after the result has gone to the guard's target.
  SendBlock(guard);
  return 1;
}
