/*
 * Ties a document's recording data to its settings and passes window, title and message requests
 * on to the owning DTrevoDocument. Settings queries go through SettingsDoc(), and where the
 * settings are of another kind, the display fields and the modified flag fall back to members of
 * this object. The owner pointer can be cleared by ForgetDocument(), so the calls that forward to
 * it have an answer ready for null.
 */
#include "trevo/docdatainfo.h"

#include "trevo/trevodocument.h"

DocDataInfo::DocDataInfo(DTrevoDocument *document, IVEKApplication *app)
    : m_document(document), m_app(app), m_data(new ZELData::TrevoMemData()) {
  std::shared_ptr<Trevo::SettingsChildDoc> defaults;
  if (TrevoDocumentClass *docClass = TrevoDocumentClass::GetInstance())
    defaults = docClass->DefaultSettings();
  // The class defaults are copied, so that this document does not hold the same settings object as
  // the document class.
  SetSettings(defaults ? defaults->Copy()
                       : std::make_shared<Trevo::SettingsDocument>(nullptr, nullptr));
}

Trevo::SettingsDocument *DocDataInfo::SettingsDoc() const {
  // The cast gives null both for absent settings and for another settings type, so callers need a
  // single test.
  return dynamic_cast<Trevo::SettingsDocument *>(Settings().get());
}

TrevoDisplayInfo &DocDataInfo::Display() {
  Trevo::SettingsDocument *settings = SettingsDoc();
  return settings ? settings->GetDisplayInfo() : m_display;
}

bool DocDataInfo::SettingsModified() const {
  Trevo::SettingsDocument *settings = SettingsDoc();
  return settings ? settings->Rep().dirty != 0 : m_settingsModified;
}

void DocDataInfo::SetSettingsModified(bool modified) {
  if (Trevo::SettingsDocument *settings = SettingsDoc())
    settings->Rep().dirty = modified ? 1 : 0;
  else
    m_settingsModified = modified;
}

DocDataInfo::~DocDataInfo() { m_data->Release(); }

LONG DocDataInfo::NumDisplayChannels() const { return Settings() ? Settings()->ChannelCount() : 0; }

void DocDataInfo::SetNumDisplayChannels(LONG count) {
  if (Settings()) Settings()->SetChannelCount(count);
}

void DocDataInfo::SetSelection(ULONGLONG start, ULONGLONG end) {
  m_hasSelection = true;
  m_selStart = start;
  m_selEnd = end;
}

bool DocDataInfo::GetSelection(ULONGLONG *start, ULONGLONG *end) {
  // Without a selection the outputs are left untouched; ClearSelection() drops only the flag, so
  // the old positions stay in the members.
  if (!m_hasSelection) return false;
  *start = m_selStart;
  *end = m_selEnd;
  return true;
}

bool DocDataInfo::IsSettingsFile(const ZEL::String &path) {
  const std::u16string text = path.ToStdWString();
  static constexpr std::u16string_view kExt = u".zelset";
  // The name must be longer than the extension and match its case: "a.zelset" passes, ".zelset"
  // alone does not.
  return text.size() > kExt.size() &&
         text.compare(text.size() - kExt.size(), kExt.size(), kExt) == 0;
}

bool DocDataInfo::SwitchToNewFullySavedFile(const ZEL::String &path) {
  CComPtr<IStorage> storage;
  if (FAILED(OpenStorageFile(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p)))
    return false;
  return SetStorage(storage, false);
}

bool DocDataInfo::ShowView(DWORD, DWORD, DWORD) { return false; }

HRESULT DocDataInfo::SaveZOrder(IStorage *settings) {
  return m_document ? m_document->SaveZOrder(settings) : S_OK;
}

CComPtr<IStorage> DocDataInfo::SettingsStorage() {
  CComPtr<IStorage> settings;
  // A failed open is not reported apart: the pointer just stays null, as it does without a
  // storage. Structured storage demands exclusive sharing for a sub-storage, even for reading.
  if (IStorage *storage = CurrentStorage())
    storage->OpenStorage(u"Settings", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                         &settings.p);
  return settings;
}

ZEL::String DocDataInfo::GetTitle() {
  return m_document ? ZEL::String(m_document->GetTitle()) : ZEL::String();
}

void DocDataInfo::SendInitialSettings() {}

void DocDataInfo::LogDocumentEvent(const WCHAR *event, const ZEL::String &path) {
  LogDocumentLocation(event, path);
}

void DocDataInfo::FireEvent(DWORD eventId, const ULONG_PTR *args, int count) {
  // A count of zero or less gives an empty argument list.
  Fire(eventId, std::vector<ULONG_PTR>(args, args + (count > 0 ? count : 0)));
}

void DocDataInfo::Fire(DWORD eventId, std::vector<ULONG_PTR> args) {
  if (m_listener) m_listener(eventId, args);
}

int DocDataInfo::DispatchMessage(IMessage *message, bool) {
  // Answers 1 when the owner is gone.
  return m_document ? m_document->AsHandler()->HandleMessage(message) : 1;
}
