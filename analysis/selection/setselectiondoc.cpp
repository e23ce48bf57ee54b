/*
 * Turns one recording's dialog settings into a 16-byte stream and back, and finds or makes the
 * document that holds them. DocumentOf looks for the recording's settings child and attaches a new
 * one when there is none. CreatePart hands out that document's persistence face, which passes
 * stream calls on to Save and Load. Flag changes go through Store, which raises the dirty mark
 * that Save lowers on request.
 */
#include "analysis/selection/setselectiondoc.h"

#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"

namespace SetSelection {

namespace {

// Shifting the bytes out fixes the order whatever the host: 2 is written as 02 00 00 00. A short
// write that still reports success becomes STG_E_MEDIUMFULL.
HRESULT WriteWord(IStream *stream, DWORD value) {
  const BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes, 4, &written);
  if (FAILED(hr)) return hr;
  return written == 4 ? S_OK : STG_E_MEDIUMFULL;
}

bool ReadWord(IStream *stream, DWORD *value) {
  BYTE bytes[4] = {};
  ULONG read = 0;
  if (FAILED(stream->Read(bytes, 4, &read)) || read != 4) return false;
  *value = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
  return true;
}

}  // namespace

// Compares the values in use, not the stored ones: storing false over an unset flag whose default
// is false marks it set but leaves the settings clean.
void Settings::Store(OptionalFlag &flag, bool value) {
  const bool before = flag.Get();
  flag.value = value;
  flag.set = true;
  if (flag.Get() != before) m_dirty = true;
}

HRESULT Settings::Save(IStream *stream, bool clearDirty) {
  if (!stream) return E_POINTER;
  // Saves the value in use, so a default in force comes back from Load as a set value, and later
  // changes of the default no longer show.
  const DWORD words[4] = {kSettingsVersion, Locked() ? 1u : 0u, AsSeconds() ? 1u : 0u, 1u};
  for (DWORD word : words)
    if (HRESULT hr = WriteWord(stream, word); FAILED(hr)) return hr;
  if (clearDirty) m_dirty = false;
  return S_OK;
}

HRESULT Settings::Load(IStream *stream) {
  if (!stream) return E_POINTER;
  // Marks the attempt, not its success: a refused newer version also counts as loaded.
  m_loaded = true;
  DWORD version = 0;
  if (!ReadWord(stream, &version)) return S_OK;
  if (version > kSettingsVersion) return kNewerVersion;
  if (version != kSettingsVersion) return S_OK;
  DWORD locked = 0, asSeconds = 0, present = 0;
  // All three words go into locals first, so a stream cut after the second leaves both flags as
  // they were.
  if (!ReadWord(stream, &locked) || !ReadWord(stream, &asSeconds) || !ReadWord(stream, &present))
    return S_OK;
  m_valuesPresent = present != 0;
  if (m_valuesPresent) {
    m_locked.value = locked != 0;
    m_locked.set = true;
    m_asSeconds.value = asSeconds != 0;
    m_asSeconds.set = true;
  }
  return S_OK;
}

Document::Document(IUnknown *site, IUnknown *documentClass, DWORD flags)
    : VEKDocument(site, documentClass, flags) {}

Document::Document(IUnknown *site, IUnknown *documentClass, DWORD flags, AggregateOptional tag)
    : VEKDocument(site, documentClass, flags, tag) {}

STDMETHODIMP Document::CreatePart(DWORD, DWORD kind, DWORD *flags, IUnknown **object) {
  if (flags) *flags = 0;
  if (!object) return E_POINTER;
  *object = nullptr;
  if (kind != kPartStream) return S_FALSE;
  *object = PersistFace();
  (*object)->AddRef();
  return S_OK;
}

DWORD DocumentClassId() { return DWORD(VEK::IdSpaceOf(GUID_VEKSpaceCC67F537)) << 16; }

Document *DocumentOf(IDocument *recording) {
  const DWORD classId = DocumentClassId();
  if (!recording || !classId) return nullptr;
  CComPtr<IDocument> child;
  if (recording->GetChildDocument(classId, 0, &child.p) == S_OK && child)
    return dynamic_cast<Document *>(
        static_cast<ICustomDocument2 *>(CComQIPtr<ICustomDocument2>(child).p));
  CComPtr<IDocumentSite> site;
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<ICustomDocClass> documentClass;
  if (FAILED(recording->QueryInterface(IID_IDocumentSite, reinterpret_cast<void **>(&site.p))) ||
      !site || !registry ||
      FAILED(registry->GetClassObject(classId, IID_ICustomDocClass,
                                      reinterpret_cast<void **>(&documentClass.p))) ||
      !documentClass)
    return nullptr;
  CComPtr<IDocManager> manager;
  recording->GetDocManager(&manager.p);
  CComPtr<IUnknown> made;
  if (FAILED(documentClass->CreateDocument(manager, site, 0, &made.p, nullptr)) || !made)
    return nullptr;
  CComQIPtr<IDocument> document(made);
  CComQIPtr<ICustomDocument2> custom(made);
  // The local pointers drop their references on return, so the site must have accepted the child
  // before its uncounted pointer is handed out.
  if (!document || !custom || FAILED(site->AddChildDocument(document))) return nullptr;
  auto *settings = dynamic_cast<Document *>(static_cast<ICustomDocument2 *>(custom.p));
  // Its stream part, saved with the recording's file part (index 1).
  CComPtr<IZELString> name;
  if (settings) site->AddPart(document, 1, settings->PersistFace(), 0, nullptr, &name.p);
  return settings;
}

}  // namespace SetSelection
