// The actions that change recorded samples: clear and cut a selected range, paste records
// over the selection or at the end, and clear one channel with its comments. Each keeps what
// it took out between Do and Undo and works, on every redo, on the positions captured when
// it was made.
#pragma once

#include <memory>

#include "messages/actions/actionbase.h"

class ClearDataSelection : public Action {
 public:
  // atEnd: the range is the end of the data; mode goes to the data's range removal.
  ClearDataSelection(IAutoTrevoDoc *document, BYTE atEnd, DWORD mode);

  STDMETHODIMP GetTypeId(LONG *id) override;

  ULONGLONG Start() const { return m_start; }
  ULONGLONG End() const { return m_end; }

 protected:
  ~ClearDataSelection() override = default;
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x000; }
  ZEL::String NameImpl() override;

  bool EndBeforeStart() const;
  // The record after the range: the end record, one more when the end tick is not 0.
  DWORD EndRecord() const;
  // The notification end of an undo and I, the first record after what the removal left.
  void UndoBounds(ULONGLONG *notifyEnd, DWORD *after) const;
  DWORD RecordCount() const;

  Actions::ActionDocument m_doc;
  CComPtr<IAutoTrevoSelection> m_saved;
  CComPtr<IEnumIZELRecord> m_removed;
  ZEL::String m_startText;
  ZEL::String m_endText;
  ULONGLONG m_start = Actions::kUnsetPosition;
  ULONGLONG m_end = Actions::kUnsetPosition;
  DWORD m_countBefore = 0;
  LONG m_countAfter = -1;
  DWORD m_mode;
  BYTE m_startAtEndOfRecord = 0;
};

class CutData final : public ClearDataSelection {
 public:
  explicit CutData(IAutoTrevoDoc *document) : ClearDataSelection(document, 0, 0) {}
  STDMETHODIMP GetTypeId(LONG *id) override;

 private:
  ZEL::String NameImpl() override;
};

class PasteData final : public ClearDataSelection {
 public:
  // The low byte of atEnd: paste after the last record. The records are those of the data
  // object the source storage holds (none when it holds none).
  PasteData(IAutoTrevoDoc *document, IStorage *source, DWORD atEnd);

  STDMETHODIMP GetTypeId(LONG *id) override;
  DWORD PastedCount() const { return m_count; }
  LONG InsertedCount() const { return m_inserted; }

 private:
  ~PasteData() override = default;
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x300; }
  ZEL::String NameImpl() override;

  CComPtr<IStorage> m_source;
  LONG m_savedCounter = 0;
  BYTE m_atEnd;
  BYTE m_emptySelection = 0;
  DWORD m_index = 0;
  DWORD m_count = 0;
  CComPtr<IEnumIZELRecord> m_records;
  // What the last Do inserted; Undo takes out exactly these.
  LONG m_inserted = 0;
};

class ClearChannel final : public Action {
 public:
  // The channel is the first selected one; without one the action does nothing.
  explicit ClearChannel(IAutoTrevoDoc *document);

  STDMETHODIMP GetTypeId(LONG *id) override;
  LONG Channel() const { return m_channel; }

 private:
  ~ClearChannel() override = default;
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x000; }
  ZEL::String NameImpl() override;

  Actions::ActionDocument m_doc;
  CComPtr<IAutoTrevoSelection> m_saved;
  LONG m_channel = -1;
  std::unique_ptr<ZELData::TrevoMemData::TakenChannelData> m_taken;
  ZEL::String m_startText;
  ZEL::String m_endText;
  ULONGLONG m_start = 0;
  ULONGLONG m_end = 0;
};
