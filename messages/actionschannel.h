// The actions that change per-channel settings of a document: user units over a range of
// records, a channel's name and the number of displayed channels.
#pragma once

#include "data/recording/unitsruns.h"
#include "messages/actionbase.h"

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
