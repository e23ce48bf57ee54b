// The configuration report's "Documents" section: one block of lines per open recording.
//
// Threads: GUI thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "framework/settings/configsection.h"
#include "platform/base/wintypes.h"
#include "platform/com/refcount.h"

class DTrevoDocument;
class TrevoDocMan;

// What a document's block says about it.
struct DocumentFacts {
  std::u16string title;
  bool modified = false;
  std::u16string path;        // empty: never saved
  std::u16string createdBy;   // empty: not recorded
  std::u16string modifiedBy;  // empty: not recorded
  bool sampling = false;
  ULONGLONG samples = 0;
  LONG displayedChannels = 0;
  LONG dataChannels = 0;
  std::u16string device;                       // empty: none
  ULONGLONG uncompressed = 0, compressed = 0;  // bytes; uncompressed 0 when unknown
};

// The facts of an open document that has its data object.
DocumentFacts FactsOf(DTrevoDocument &document);

// The block of a document, texts from module's string table: its title (" (changed)" when
// modified), then indented lines for its location, who created and last modified it, sampling,
// its samples (in the user's locale), its channels, its recording device and its compression,
// each ended by CR LF, and an empty line.
std::u16string DocumentBlock(const DocumentFacts &facts, HMODULE module);

// The section's text over documents in list order: the blocks of those that have a data
// object, separated by "\r\n"; string 18554 and "\r\n" when none has one.
std::u16string DocumentsText(const std::vector<DTrevoDocument *> &documents, HMODULE module);

// The "Documents" section: order 60, title string 18521; the blocks of the open documents that
// have a data object, separated by "\r\n", or string 18554 and "\r\n".
class ConfigDocuments final : public ConfigInfo {
 public:
  ConfigDocuments(TrevoDocMan *manager, HMODULE module) : m_manager(manager), m_module(module) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;

  ZEL::String Title() override;
  void WriteText(ZEL::WOStream &out, DWORD format) override;
  DWORD Order() override { return 60; }
  ZEL::String Key() override { return ZEL::String(u"Documents"); }

 private:
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
  TrevoDocMan *m_manager;
  HMODULE m_module;
};
