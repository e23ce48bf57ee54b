// The actions that change per-channel settings of a document: user units over a range of
// records, a channel's name, the number of displayed channels and a channel's calculation.
#pragma once

#include "data/recording/unitsruns.h"
#include "messages/actions/actionbase.h"
#include "platform/vek/vek.h"
#include "trevodoccore/messagekeys.h"

struct ICalculation;
struct ICalculationSettings;
struct IUnitsConversion;

// What the channel actions call on the document beyond its interface: the rename and the
// channel count of the core document. The document's data object answers it.
QV_DEFINE_IID(IDocChannelActions, "{3F6E2B41-8C1D-4A57-B2E9-6D0C4F1A7E35}");
struct IDocChannelActions : IUnknown {
  // Renames a channel; old, when given, receives the name it had (counted).
  STDMETHOD(SetChannelName)(LONG channel, IZELString *name, IZELString **old) PURE;  // 3
  // Sets the number of displayed channels (told to the views when broadcast), then gives the
  // recording data the display settings' channel names.
  STDMETHOD(SetNumChannels)(LONG count, VARIANT_BOOL broadcast) PURE;  // 4
};

class SetUserUnitsInData final : public Action {
 public:
  // last 0x7FFFFFFE: also the default record, whose settings later records take.
  SetUserUnitsInData(IAutoTrevoDoc *document, const UnitConvHandle *units, ULONGLONG channelId,
                     DWORD first, DWORD last);
  STDMETHODIMP GetTypeId(LONG *id) override;
  const UnitsRunArray &NewRuns() const { return m_newRuns; }

 private:
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x203; }
  ZEL::String NameImpl() override;

  Actions::ActionDocument m_doc;
  ULONGLONG m_channelId;
  DWORD m_first;
  DWORD m_last;
  UnitsRunArray m_previousRuns;
  UnitsRunArray m_newRuns;
};

class SetChannelName final : public Action {
 public:
  SetChannelName(IAutoTrevoDoc *document, const ZEL::String &name, const ZEL::String &oldName,
                 LONG channel);
  STDMETHODIMP GetTypeId(LONG *id) override;
  // E_FAIL, no text, when the old and the new name are the same.
  STDMETHODIMP GetDescription(IZELString **text) override;

 private:
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x203; }
  ZEL::String NameImpl() override;

  Actions::ActionDocument m_doc;
  IDocChannelActions *m_face = nullptr;
  ZEL::String m_name;
  ZEL::String m_oldName;
  LONG m_channel;
};

class SetNumDisplayChannels final : public Action {
 public:
  SetNumDisplayChannels(IAutoTrevoDoc *document, LONG count);
  STDMETHODIMP GetTypeId(LONG *id) override;

 private:
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  bool Apply(LONG count);
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x206; }
  ZEL::String NameImpl() override;

  Actions::ActionDocument m_doc;
  IDocChannelActions *m_face = nullptr;
  LONG m_count;
  LONG m_oldCount = 0;
};

// Sets, replaces or removes the calculation of a channel as a set-calculation message says,
// keeping the message, the settings and the units messages of the channel in the document's
// settings registrar. Undo applies the message that was registered before.
class ChannelCalcAction final : public Action {
 public:
  // message: a SetChanCalcMsg (counted), or null.
  ChannelCalcAction(IAutoTrevoDoc *document, IMessage *message);
  STDMETHODIMP GetTypeId(LONG *id) override;

  // Applies a set-calculation message (null: no calculation); with record, the message and
  // its settings are registered and Document+6 fired. S_FALSE when nothing was set.
  HRESULT Apply(IMessage *message, bool record);
  // Sets the channel's calculation of the type (high 16 bits 0: none) with the settings.
  HRESULT SetCalculation(DWORD type, IPersistObject *settings);
  // The calculation the last apply set up (not counted) and whether it made or removed one.
  ICalculation *Current() const { return m_current; }
  bool Replaced() const { return m_replaced != 0; }

 private:
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  void PreStep();
  HRESULT CreateCalculation(DWORD type, IPersistObject *settings);
  void UpdateUnits(DWORD oldType, DWORD newType, ICalculationSettings *host);
  void SendUnitsMessage(ICalculationSettings *host);
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x207; }
  ZEL::String NameImpl() override;

  DWORD Channel() const { return DWORD(m_channelId); }
  DWORD Kind() const { return DWORD(m_channelId >> 32); }
  CComPtr<ISettingsRegistrarKey> MessageKey() const;
  CComPtr<ISettingsRegistrarKey> ChannelUnitsKey() const;
  CComPtr<ISettingsRegistrarKey> TypeUnitsKey(DWORD type) const;
  // The document's settings registrar (slot 21); null without one.
  CComPtr<ISettingsRegistrar> Registrar() const;
  CComPtr<IMessage> Lookup(ISettingsRegistrarKey *key) const;

  Actions::ActionDocument m_doc;
  ITrevoSetCalcData *m_calcData = nullptr;
  CComPtr<IMessage> m_new;
  CComPtr<IMessage> m_old;
  ULONGLONG m_channelId;
  ICalculation *m_current = nullptr;
  BYTE m_replaced = 0;
};
