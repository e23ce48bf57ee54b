// The document's message classes that carry more than an id: the timed add-to-data-pad
// options, the setting of a channel calculation, the two marker messages, the macro message
// box and wait, the change of the units library, and the repeat-select and multiple-add
// settings. Class ids are numbers of the document's space {4B0E4BC0-...} unless said.
//
// Threads: GUI thread, as every message.
#pragma once

#include <limits>

#include "framework/messaging/messages.h"
#include "framework/vekids.h"
#include "messages/macro/macrodata.h"
#include "messages/messagebases.h"
#include "messages/persistclass.h"
#include "messages/selection/repeatselect.h"

// The timed add-to-data-pad settings: id and class id {87D10242-...} + 11, flags 0x28. Its
// form is the two fields alone (9 bytes: u8 enabled, f64 interval), no message header.
class AutoAddDataPadOptions : public VEKIdMessage {
 public:
  AutoAddDataPadOptions();
  STDMETHODIMP Load(IBinInStream *in) override;
  STDMETHODIMP Save(IBinOutStream *out) override;
  IMessage *NewCopy() const override;
  DWORD ClassId() const override;

  bool enabled = false;
  double interval = 3.0;
};

QV_DEFINE_IID(ISetChanCalcMsg, "{CECF0DF2-7925-488F-A01F-9CEF3DC92878}");
struct ISetChanCalcMsg : IUnknown {
  // Holds the settings object (may be null) with a reference, releasing the previous one.
  STDMETHOD(SetCalculation)(DWORD calcType, DWORD channel, IPersistObject *settings) PURE;  // 3
  // Any out-pointer may be null; the settings object is handed out with a reference.
  STDMETHOD(GetCalculation)(DWORD *calcType, DWORD *channel, IPersistObject **settings) PURE;  // 4
};

// The setting of a channel's calculation: default id 0x800C0023; number 11. Form: base
// header, u32 channel index, the calculation type in class-id form, the settings object
// written whole (the stream's null object for none). A copy shares the settings object.
class SetChanCalcMsg : public ActiveDocSpecificMessageBase, public ISetChanCalcMsg {
 public:
  explicit SetChanCalcMsg(DWORD id = VEKIds::SetChannelCalculation, DWORD flags = 0)
      : ActiveDocSpecificMessageBase(id, flags) {}
  static SetChanCalcMsg *NewForReading(DWORD) { return new SetChanCalcMsg(0); }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ActiveDocSpecificMessageBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return ActiveDocSpecificMessageBase::Release(); }
  STDMETHODIMP SetCalculation(DWORD calcType, DWORD channel, IPersistObject *settings) override;
  STDMETHODIMP GetCalculation(DWORD *calcType, DWORD *channel, IPersistObject **settings) override;

  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return TrevoMsgTypeId<11>::Id(); }
  ZEL::String ParamText() const override;
  // The parameter text in call mode (first words) or help mode (whole help lines).
  ZEL::String ParamDescription(bool firstWordOnly) const;

  CComPtr<IPersistObject> settings;
  DWORD channel = 0;
  DWORD calcType = 0;
};

// A marker position in the selection position form: sample offset, then block.
struct MarkerInfo {
  LONG offset = 0;
  LONG block = 0;
  DWORD channel = 0;
  float value = 0;
  BYTE active = 0;
  BYTE second = 1;  // read only from streams of own version 1, never written
};

// A marker: default id 0x800C0045, flags 0x20; number 6. Form: u32 own version 2, the
// VEKIdMessage form, u16 marker version 2, u32 offset, u32 block, u16 channel, f32 value,
// u8 active. Older versions are read by their own rules; a newer one is refused with
// 0xA0048205 and a short read answers E_FAIL, leaving the message as it was.
class MarkerMessage : public VEKIdMessage, public MarkerInfo {
 public:
  explicit MarkerMessage(DWORD id = VEKIds::MarkerMsg, DWORD flags = 0x20);
  STDMETHODIMP Load(IBinInStream *in) override;
  STDMETHODIMP Save(IBinOutStream *out) override;
  IMessage *NewCopy() const override;
  DWORD ClassId() const override { return TrevoMsgTypeId<6>::Id(); }

 protected:
  HRESULT SaveOwn(IBinOutStream *out) override;
  HRESULT ReadOwn(IBinInStream *in) override;
  void CommitOwn() override { static_cast<MarkerInfo &>(*this) = m_pending; }

 private:
  DWORD m_ownVersion = 2;  // of the stream being read
  MarkerInfo m_pending;
};

namespace TrevoClient {

struct MarkerInfo2 {
  LONG blockOffset = 0x7FFFFFFF;
  LONG blockIndex = 0x7FFFFFFF;
  LONG channel = 0;
  float value = 0;
  BYTE active = 0;
  DWORD word = 1;  // not stored
  DWORD aspectType = VEKIds::DataSpaceRecords;
  LONG aspectIndex = 0;
  DWORD further1 = 0;
  DWORD further2 = 0x80000000;
};

// The marker the document sends when a marker is placed: id 0x800C0067, flags 0x20;
// number 18. Its form is the record alone: u16 version 4, u32 block index, u32 block offset,
// u32 channel, f32 value, u8 active, aspect type in class-id form, u32 aspect index, the two
// further words. A copy carries id, flags and record.
class MarkerMessage2 : public VEKIdMessage, public MarkerInfo2 {
 public:
  explicit MarkerMessage2(DWORD id = VEKIds::SetMarker, DWORD flags = 0x20);
  STDMETHODIMP Load(IBinInStream *in) override;
  STDMETHODIMP Save(IBinOutStream *out) override;
  IMessage *NewCopy() const override;
  DWORD ClassId() const override { return TrevoMsgTypeId<18>::Id(); }
  ZEL::String ParamText() const;
  // The parameter text in call mode (first words) or help mode (whole help lines).
  ZEL::String ParamDescription(bool firstWordOnly) const;
};

}  // namespace TrevoClient

// A macro's message box: number 10. Form: base header, u32 icon, u32 flags, counted text.
class MessageBoxMsg : public ActiveDocSpecificMessageBase {
 public:
  explicit MessageBoxMsg(DWORD id = 0, DWORD flags = 0) : ActiveDocSpecificMessageBase(id, flags) {}
  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return TrevoMsgTypeId<10>::Id(); }
  ZEL::String ParamText() const override;

  ZEL::String text;
  DWORD icon = 0;
  DWORD boxFlags = 0;
};

// A macro's wait: number 13. Form: base header, u16 own version 1, f64 time, u32 wait
// mode, u16 flag. The reader throws XZEL 0xA0048204 for another own version or a stream in
// error (Load answers the code). The run-time value is not stored: NaN after construction
// and after every read.
class MacroWaitMsg : public ActiveDocSpecificMessageBase {
 public:
  explicit MacroWaitMsg(DWORD id = 0, DWORD flags = 0) : ActiveDocSpecificMessageBase(id, flags) {}
  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return TrevoMsgTypeId<13>::Id(); }

  // The record of the wait: the time (zone not set), the mode and the flag.
  MacroWaitData Data() const;
  void SetData(const MacroWaitData &data);

  double time = 0;
  double runTime = std::numeric_limits<double>::quiet_NaN();
  DWORD waitMode = 0;
  bool showDialog = false;
};

// A change of the units library: number 17. Form: base header, u32 own version 1, u32
// prefix index, counted name, u32 unit flag. Streams of format 14 lack the own version;
// older ones hold the name in a 64-byte UTF-16 field (cut at its first NUL, or at 31 units
// when it has none) with prefix index 1 and flag 0.
// The face through which the units dialogs give the changed unit to the message.
QV_DEFINE_IID(ISetModifyUnitsLibraryMsg, "{91A29B31-72DD-410E-979D-C0227BE72C0F}");
struct DECLSPEC_NOVTABLE ISetModifyUnitsLibraryMsg : public IUnknown {
  STDMETHOD(SetUnit)(IZELString *name, INT32 prefixIndex, INT32 unitFlag) PURE;  // 3
  // The name with a reference (null outs are skipped).
  STDMETHOD(GetUnit)(IZELString **name, INT32 *prefixIndex, INT32 *unitFlag) PURE;  // 4
};

class ModifyUnitsLibraryMsg : public ISetModifyUnitsLibraryMsg, public ActiveDocSpecificMessageBase {
 public:
  explicit ModifyUnitsLibraryMsg(DWORD id = 0, DWORD flags = 0)
      : ActiveDocSpecificMessageBase(id, flags) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ActiveDocSpecificMessageBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return ActiveDocSpecificMessageBase::Release(); }
  STDMETHODIMP SetUnit(IZELString *unitName, INT32 prefix, INT32 flag) override;
  STDMETHODIMP GetUnit(IZELString **unitName, INT32 *prefix, INT32 *flag) override;
  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return TrevoMsgTypeId<17>::Id(); }

  DWORD unitFlag = 0;
  DWORD prefixIndex = 1;
  ZEL::String name;
};

// The macro block that repeats its content over selections stepped through the data:
// default id 0x800C0024; number 12. Form: the block message form, then the repeat-select
// record. A failed load leaves block and record as they were; a copy clones the block.
class RepeatSelectIntervalMsg : public BlockMessageBase, public RepeatSelectData {
 public:
  explicit RepeatSelectIntervalMsg(DWORD id = VEKIds::MultiAddIntervalBlock, DWORD flags = 0)
      : BlockMessageBase(id, flags) {}
  RepeatSelectIntervalMsg(const RepeatSelectIntervalMsg &other) = default;
  // Its class object makes it with id 0.
  static RepeatSelectIntervalMsg *NewDefault() { return new RepeatSelectIntervalMsg(0); }
  using BlockMessageBase::Load;
  using BlockMessageBase::Save;

  IMessage *NewCopy() const override;
  DWORD ClassId() const override { return TrevoMsgTypeId<12>::Id(); }
  ZEL::String ParamText() const { return ZEL::String(); }
  RepeatSelectData &Record() { return *this; }

 protected:
  HRESULT SaveOwn(IBinOutStream *out) override;
  HRESULT ReadOwn(IBinInStream *in) override;
  void CommitOwn() override { Record() = m_pending; }

 private:
  RepeatSelectData m_pending;
};

// The multiple-add settings the document keeps: default id MultiAddSettings, flags 0x20; number
// 16. Form: the VEKIdMessage form, then the repeat-select record.
class MultiAddSettingsMsg : public VEKIdMessage, public RepeatSelectData {
 public:
  explicit MultiAddSettingsMsg(DWORD id = VEKIds::MultiAddSettings, DWORD flags = 0x20)
      : VEKIdMessage(id, flags) {}
  MultiAddSettingsMsg(const MultiAddSettingsMsg &other) = default;
  using VEKIdMessage::Load;
  using VEKIdMessage::Save;

  IMessage *NewCopy() const override;
  DWORD ClassId() const override { return TrevoMsgTypeId<16>::Id(); }
  RepeatSelectData &Record() { return *this; }

 protected:
  HRESULT SaveOwn(IBinOutStream *out) override;
  HRESULT ReadOwn(IBinInStream *in) override;
  void CommitOwn() override { Record() = m_pending; }

 private:
  RepeatSelectData m_pending;
};

// The persist classes of these messages, in one table.
IPersistClassObject *const *DocumentMessagePersistClasses(size_t *count);
