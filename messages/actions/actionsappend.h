// The actions that add whole records at the end of a document's data: appending another data
// file, appending imported records, and sampling, whose first Do starts the recording device
// and whose later runs put the recorded records back. Undo takes the records the last Do put
// in (all from the insertion index on after sampling's first run) and keeps them for the next
// Do.
#pragma once

#include "messages/actions/actionbase.h"

// The recording device's start-up slots as the sampling action calls them. Device extensions
// answer it on the device object (IAutoTrevoDoc slot 50); without it the document cannot
// sample.
QV_DEFINE_IID(ISamplingDevice, "{9B0C7E52-41D8-4F3A-A6E1-2D5F8C9B7A64}");
struct ISamplingDevice : IUnknown {
  STDMETHOD(Reserved3)() PURE;
  STDMETHOD(Reserved4)() PURE;
  STDMETHOD(Reserved5)() PURE;
  STDMETHOD(Reserved6)() PURE;
  STDMETHOD(Reserved7)() PURE;
  STDMETHOD(Reserved8)() PURE;
  STDMETHOD(Reserved9)() PURE;
  STDMETHOD(Reserved10)() PURE;
  STDMETHOD(Reserved11)() PURE;
  STDMETHOD(Reserved12)() PURE;
  STDMETHOD(Reserved13)() PURE;
  STDMETHOD(Reserved14)() PURE;
  STDMETHOD(Reserved15)() PURE;
  STDMETHOD(Reserved16)() PURE;
  STDMETHOD(Reserved17)() PURE;
  STDMETHOD(Reserved18)() PURE;
  // Whether sampling may start; message (counted, may stay null) says why not.
  STDMETHOD(MaySample)(DWORD reserved, VARIANT_BOOL *may, IZELString **message) PURE;  // 19
  // Starts recording for the duration; message (counted, may stay null) on failure.
  STDMETHOD(StartSampling)(DWORD reserved, double duration, IZELString **message) PURE;  // 20
  STDMETHOD(Reserved21)() PURE;
  STDMETHOD(Reserved22)() PURE;
  // The flag the device sets for (reserved, which); the sampling action passes 0x80000000.
  STDMETHOD(QueryFlag)(DWORD reserved, DWORD which, LONG *flag) PURE;  // 23
};

namespace Trevo {

class AppendBase : public DocActionBase {
 public:
  DWORD InsertionIndex() const { return m_index; }
  DWORD RecordCount() const { return m_count; }

 protected:
  explicit AppendBase(IAutoTrevoDoc *document);
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  // The records of the data object a storage holds (none when it holds none).
  void TakeRecordsOf(IStorage *storage);

  ZELData::TrevoMemData *m_data = nullptr;
  DWORD m_index = 0;
  LONG m_savedCounter = 0;
  DWORD m_count = 0;
  CComPtr<IEnumIZELRecord> m_records;
  // Undo takes every record from the insertion index on (what sampling recorded), not m_count.
  bool m_untilEnd = false;
};

class AppendDataFile final : public AppendBase {
 public:
  // source: the "Blocks_0" stream of the file to append, opened here.
  AppendDataFile(IAutoTrevoDoc *document, BlkIStream *source);
  STDMETHODIMP GetTypeId(LONG *id) override;

 private:
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x300; }
  ZEL::String NameImpl() override;

  ZEL::String m_path;
};

class AppendData final : public AppendBase {
 public:
  explicit AppendData(IAutoTrevoDoc *document) : AppendBase(document) {}
  // The import sets what it read: the file's path and, when it holds records, them.
  void SetImport(const ZEL::String &path, DWORD count, IEnumIZELRecord *records);
  STDMETHODIMP GetTypeId(LONG *id) override;

 private:
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x300; }
  ZEL::String NameImpl() override;

  ZEL::String m_path;
};

class Sampling final : public AppendBase {
 public:
  Sampling(IAutoTrevoDoc *document, double duration);
  STDMETHODIMP GetTypeId(LONG *id) override;
  STDMETHODIMP GetDescription(IZELString **text) override;

  // The free space of the persistent heap and its location; false when it cannot tell (the
  // check is then passed). Replaceable for tests; null restores the data's own heap.
  using FreeSpaceQuery = bool (*)(ZELData::TrevoMemData *data, ULONGLONG *freeBytes,
                                  ZEL::String *location);
  static void SetFreeSpaceQuery(FreeSpaceQuery query);
  static constexpr ULONGLONG kMinimumFreeBytes = 256000;

 private:
  bool DoImpl(bool &modified) override;
  // Logs the failure, raises the sampling-failure event and throws XZEL(message, code).
  [[noreturn]] void Fail(const ZEL::String &message, HRESULT code);
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x100; }
  ZEL::String NameImpl() override;

  double m_duration;
  BYTE m_firstRun = 1;
};

}  // namespace Trevo
