// The selection message: which channels are selected, with their entries, and the data
// range from a start to an end position. Class id: number 1 of the framework space
// {C203FC30-...}; default id 0x800C0001, flags 0x100020.
//
// Its form, after the VEKIdMessage form: u16 own version 1; u32 entry count and the count
// negated; the start and end positions (u32 offset, u32 block each; streams of format
// version 17 or less store the block as a u16); then, for every selected entry in order, u32
// entry index and the entry's form; finally u32 0xFFFFFFFF. Reading extends the entries to
// the stored count (at most one per channel of a recording); an index not below the count
// or a count whose check does not cancel is refused with 0xA0048203.
//
// Threads: one thread at a time.
#pragma once

#include "data/recording/datainterfaces.h"
#include "framework/messaging/messages.h"
#include "framework/vekids.h"
#include "messages/persistclass.h"
#include "messages/selection/selection.h"
#include "messages/selection/selectionobject.h"

// The form of one channel entry: u16 version 2; u16 selected (0 or 1); f64 range top and
// bottom; f64 units scale and offset; u32 prefix index, the unit name as a counted string,
// u32 unit flag; f64 full-range bottom and top. Version 1 ends after the range bottom;
// version 0 is refused with 0xA0048204, versions above 2 with 0xA0048205.
void WriteChannelEntry(IBinOutStream *out, const ChannelInfo &entry);
HRESULT ReadChannelEntry(IBinInStream *in, ChannelInfo &entry);
// A position: u32 offset, u32 block; the block a u16 in streams of format version 17 or less.
void WriteTickPosition(IBinOutStream *out, const TickPosition &p);
bool ReadTickPosition(IBinInStream *in, TickPosition &p);

class SelectionMessage : public VEKIdMessage {
 public:
  explicit SelectionMessage(DWORD id = VEKIds::SetSelectionOld, DWORD flags = 0x100020);
  SelectionMessage(const SelectionMessage &other);
  static SelectionMessage *NewForReading(DWORD id) { return new SelectionMessage(id); }

  IMessage *NewCopy() const override;
  DWORD ClassId() const override;

  SelectionContainer &Entries() { return m_entries; }
  const SelectionContainer &Entries() const { return m_entries; }
  TickPosition start{0, 0};
  TickPosition end{0, 0};

 protected:
  HRESULT SaveOwn(IBinOutStream *out) override;
  HRESULT ReadOwn(IBinInStream *in) override;
  void CommitOwn() override;

 private:
  SelectionContainer m_entries;
  SelectionContainer m_pendingEntries;
  TickPosition m_pendingStart, m_pendingEnd;
};

IPersistClassObject *SelectionMessagePersistClass();

// The message that carries a whole selection: class id number 20 of the framework space;
// default id 0x800C0068, flags 0x100020, an empty selection. Its form is the VEKIdMessage
// form, then the selection's. Answers IAutoTrevoSelection on its selection besides the
// VEKIdMessage faces.
class SelectionMessage2 : public VEKIdMessage, public COMTrevoSelectionBase {
 public:
  explicit SelectionMessage2(DWORD id = VEKIds::SetSelection, DWORD flags = 0x100020);
  SelectionMessage2(const SelectionMessage2 &other);
  // From a legacy message: its header (under the id 0x800C0068), a deep copy of its entries
  // and growth step, and its block positions taken to data positions by the record data's
  // legacy-position conversion, ordered. Without record data the selection stays empty.
  SelectionMessage2(const SelectionMessage &legacy, IRecordData *data);
  static SelectionMessage2 *NewForReading(DWORD id) { return new SelectionMessage2(id); }
  // The selection of a new message (id 0x800C0068) with the flags, with one reference.
  static IAutoTrevoSelection *Create(DWORD flags);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return VEKIdMessage::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return VEKIdMessage::Release(); }
  using COMTrevoSelectionBase::GetFlags;
  using VEKIdMessage::Clone;
  using VEKIdMessage::GetFlags;
  // A new message copied from the whole message, as its selection face.
  STDMETHODIMP Clone(IAutoTrevoSelection **copy) override;

  IMessage *NewCopy() const override;
  DWORD ClassId() const override;
  IAutoTrevoSelection *AsSelection() { return this; }

 protected:
  HRESULT SaveOwn(IBinOutStream *out) override;
  HRESULT ReadOwn(IBinInStream *in) override;
  void CommitOwn() override;

 private:
  SelectionState m_pending;
};

IPersistClassObject *SelectionMessage2PersistClass();
