// Document templates and file kinds. Each template ties a kind of file to the document class
// that opens it: the recording template opens the system's own files; an import template
// reads a foreign kind through an importer component; a lock-bytes template opens files
// whose byte store a provider component supplies. VEKFileDescriptor describes one file kind
// to the framework and the file dialogs.
//
// Templates are owned by whoever made them and live until exit; they link into a template
// list that the document manager takes over. Threads: GUI thread only.
#pragma once

#include <atomic>

#include "framework/uiservices/filedialogs.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "platform/owl/docview/doctpl.h"
#include "trevodoccore/foreignimport.h"
#include "trevodoccore/storagedocbase.h"
#include "utility/text/zelstring.h"

class DTrevoDocument;

namespace Trevo {

// The file kinds (FileKind+N).
inline constexpr WORD kFileKindRecording = 0;
inline constexpr WORD kFileKindText = 1;
inline constexpr WORD kFileKindSettings = 2;
// FileKind+n: 0 while the id space is unknown.
DWORD FileKindId(WORD number);

// Template flags of the recording template and of an import template.
inline constexpr long kRecordingTemplateFlags = 0x4C200006;
inline constexpr long kImportTemplateFlags = 0x4C000005;
// The recording template's class id.

}  // namespace Trevo

// The registered importer classes: the class registry's category.

// One file kind: its fields in order, each answered as it was given.
class VEKFileDescriptor final : public IDocFileDescr {
 public:
  VEKFileDescriptor(LONG kind, const ZEL::String &extension, const ZEL::String &description,
                    LONG flags, LONG usageMask);
  // A new descriptor with one reference.
  static VEKFileDescriptor *Make(LONG kind, const ZEL::String &extension,
                                 const ZEL::String &description, LONG flags, LONG usageMask);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetExtension(IZELString **extension) override;
  STDMETHODIMP GetDescription(IZELString **text) override;
  STDMETHODIMP GetFlags(LONG *flags) override;
  STDMETHODIMP GetFileKind(LONG *kind) override;
  STDMETHODIMP GetUsageMask(LONG *mask) override;

 private:
  friend struct qv::DeleteAtZero<0>;
  ~VEKFileDescriptor() = default;
  ZEL::String m_extension;
  ZEL::String m_description;
  LONG m_kind;
  LONG m_flags;
  LONG m_usageMask;
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
};

// The template of the system's own recordings.
class TrevoDataDocTemplate : public owl::TDocTemplate {
 public:
  TrevoDataDocTemplate(owl::TRegList &regList, owl::TModule *&module, owl::TDocTemplate *&head);
  TrevoDataDocTemplate(LPCWSTR description, LPCWSTR filter, LPCWSTR directory, LPCWSTR defaultExt,
                       long flags, owl::TModule *&module, owl::TDocTemplate *&head);

  owl::TDocument *ConstructDoc(owl::TDocument *parent = nullptr) override;
  owl::TView *ConstructView(owl::TDocument &) override { return nullptr; }
  owl::TDocument *IsMyKindOfDoc(owl::TDocument &doc) override;
  owl::TView *IsMyKindOfView(owl::TView &) override { return nullptr; }
  LPCWSTR GetViewName() override { return u"TrevoWindowView"; }
  owl::TDocTemplate *Clone(owl::TModule *module, owl::TDocTemplate *&head) override;
  // A new document without parent, initialised by the manager for the path.
  owl::TDocument *CreateDoc(LPCWSTR path, long flags = 0) override;
  owl::TView *CreateView(owl::TDocument &, long = 0) override { return nullptr; }

  // The document's Open with the mode and no path: S_OK or E_FAIL.
  virtual HRESULT OpenDoc(owl::TDocument &doc, int mode);
  // The document object's save-as with no lock-bytes provider: S_OK or E_FAIL.
  virtual HRESULT SaveDocAs(owl::TDocument &doc, const ZEL::String &path, DWORD flags);
  // The default extension is "zelset" (case ignored).
  virtual bool IsSettingsTemplate();

 protected:
  // The document object's save-as with the provider: S_OK or E_FAIL (E_FAIL for a document
  // of another kind).
  static HRESULT SaveWithProvider(owl::TDocument &doc, const ZEL::String &path,
                                  ILockBytesProvider *provider, DWORD flags);
};

// The one recording template, registered at the head of the statically made templates.
TrevoDataDocTemplate &RecordingTemplate();

// The template of one importer class.
class ImportDocTemplate : public TrevoDataDocTemplate {
 public:
  // descriptor: the importer's IDocFileDescr (the importer is not counted).
  explicit ImportDocTemplate(IDocFileDescr *descriptor,
                             owl::TDocTemplate *&head = owl::DocTemplateStaticHead());

  int SortOrderNumber() override { return order_; }
  // Empty data, the file read by SaveDocAs (flags 0x80000000), the undo history cleared,
  // the recording template, then the initial settings; the reading step's result.
  HRESULT OpenDoc(owl::TDocument &doc, int mode) override;
  // The importer reads the file into new data in a disk buffer of its own; its records are
  // appended to the document (TrevoDocCore::ImportForeignFile). E_FAIL when the buffer
  // cannot be made (reported).
  HRESULT SaveDocAs(owl::TDocument &doc, const ZEL::String &path, DWORD flags) override;
  bool IsSettingsTemplate() override { return settingsKind_; }

  IDocImporter *Importer() const { return importer_; }
  IDocFileDescr *Descriptor() const { return descriptor_; }

 private:
  IDocImporter *importer_ = nullptr;
  IDocFileDescr *descriptor_ = nullptr;
  int order_ = 100;
  bool settingsKind_ = false;
};

// The template of one lock-bytes provider class.
class TrevoDocTemplateLockBytes : public ImportDocTemplate {
 public:
  TrevoDocTemplateLockBytes(IDocFileDescr *descriptor, ILockBytesProvider *provider,
                            owl::TDocTemplate *&head = owl::DocTemplateStaticHead());

  // Installs the provider in the document's storage base, then the document's Open.
  HRESULT OpenDoc(owl::TDocument &doc, int mode) override;
  // The document object's save-as with the template's provider: S_OK or E_FAIL.
  HRESULT SaveDocAs(owl::TDocument &doc, const ZEL::String &path, DWORD flags) override;

  ILockBytesProvider *Provider() const { return provider_; }

 private:
  ILockBytesProvider *provider_;
};

namespace Trevo {

// The filter and default extension an importer's descriptor gives: its extended face's
// filter when it has one, else "*." and the extension, the extension cut before its first
// ';' or '*'.
void ImportFilterAndExtension(const ZEL::String &extension, ZEL::String &filter,
                              ZEL::String &defaultExt);

}  // namespace Trevo
