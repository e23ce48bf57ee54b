// The Set Selection dialog's settings of one recording: whether the duration is locked and
// whether times are shown as seconds. Each is an optional flag (value, default, set); the
// value used is the stored value once set, else the default. The recording aggregates one
// SetSelection::Document, whose stream form the recording's settings save and load:
//
//   word 1  format version, 2
//   word 2  locked (0 or 1, the value used)
//   word 3  as seconds (0 or 1, the value used)
//   word 4  1 (values present)
//
// all 32-bit little-endian. A version above 2 fails with 0xA0048205 and changes nothing; an
// older version, or a stream that ends early, loads and changes nothing. GUI thread only.
#pragma once

#include "framework/documents/document.h"
#include "framework/vekids.h"
#include "platform/com/objidl.h"
#include "platform/com/unknwn.h"

namespace SetSelection {

inline constexpr DWORD kSettingsVersion = 2;
inline constexpr HRESULT kNewerVersion = static_cast<HRESULT>(0xA0048205);

struct OptionalFlag {
  bool value = false;
  bool defaultValue = false;
  bool set = false;
  bool Get() const { return set ? value : defaultValue; }
};

class Settings {
 public:
  bool Locked() const { return m_locked.Get(); }
  bool AsSeconds() const { return m_asSeconds.Get(); }
  // Stores the value and marks it set; dirty when the value used changes.
  void SetLocked(bool locked) { Store(m_locked, locked); }
  void SetAsSeconds(bool asSeconds) { Store(m_asSeconds, asSeconds); }
  void SetLockedDefault(bool value) { m_locked.defaultValue = value; }
  void SetAsSecondsDefault(bool value) { m_asSeconds.defaultValue = value; }
  const OptionalFlag &LockedFlag() const { return m_locked; }
  const OptionalFlag &AsSecondsFlag() const { return m_asSeconds; }

  bool IsDirty() const { return m_dirty; }
  bool IsLoaded() const { return m_loaded; }
  bool ValuesPresent() const { return m_valuesPresent; }

  // The four words; the stream's write error, else S_OK.
  HRESULT Save(IStream *stream, bool clearDirty);
  // As the header says; the stream's read failures count as an early end.
  HRESULT Load(IStream *stream);

 private:
  void Store(OptionalFlag &flag, bool value);

  OptionalFlag m_locked;
  OptionalFlag m_asSeconds;
  bool m_valuesPresent = false;
  bool m_dirty = false;
  bool m_loaded = false;
};

// The persistence face of a settings document, counted with the document it lives in.
template <class D>
class PersistStreamSettings final : public IPersistStream {
 public:
  explicit PersistStreamSettings(D &document) : m_document(document) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IPersistStream, IPersist>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_document.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_document.Release(); }
  STDMETHODIMP GetClassID(CLSID *id) override {
    if (!id) return E_POINTER;
    *id = GUID_VEKSpaceCC67F537;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return m_document.GetSettings().IsDirty() ? S_OK : S_FALSE; }
  STDMETHODIMP Load(IStream *stream) override {
    if (!stream) return E_POINTER;
    return m_document.GetSettings().Load(stream);
  }
  STDMETHODIMP Save(IStream *stream, BOOL clearDirty) override {
    if (!stream) return E_POINTER;
    return m_document.GetSettings().Save(stream, clearDirty != FALSE);
  }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER *size) override {
    if (!size) return E_POINTER;
    size->QuadPart = 16;
    return S_OK;
  }

 private:
  D &m_document;
};

// The framework document "SelectionTag Document" of a recording; it answers the request for
// a stream persistence part (kind 2) with its settings face, other kinds with S_FALSE.
class Document final : public VEKDocument {
 public:
  Document(IUnknown *site, IUnknown *documentClass, DWORD flags);
  Document(IUnknown *site, IUnknown *documentClass, DWORD flags, AggregateOptional);

  STDMETHODIMP CreatePart(DWORD part, DWORD kind, DWORD *flags, IUnknown **object) override;

  Settings &GetSettings() { return m_settings; }
  IPersistStream *PersistFace() { return &m_persist; }

 private:
  Settings m_settings;
  PersistStreamSettings<Document> m_persist{*this};
};

// The class id of "SelectionTag Document" (its id space's base id); 0 before the space is known.
DWORD DocumentClassId();

// The recording's own settings document: its child of that class, made by the registered class
// and added to the recording's site when it has none, its stream part filed with the site for
// the recording's saves (a saved one is made and loaded by the site when the file opens). Null
// without a registered class or site.
// The child lives as long as the recording keeps it.
Document *DocumentOf(IDocument *recording);

}  // namespace SetSelection
