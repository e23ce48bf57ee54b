/*
 * Keeps a short list of paths, newest first, and mirrors it in the settings store and in a group
 * of menu commands. Load and Add change the list and then make the commands again; Add also writes
 * the store. A command id or a drop-down row number is turned back into a list index and ends in
 * Open, which hands the path to the callback. Ids, texts and stored names all come from an entry's
 * position, so a changed list needs its commands rebuilt.
 */
#include "trevo/docmanager/recentfiles.h"

#include <algorithm>
#include <string>

#include "framework/application.h"
#include "framework/vekids.h"
#include "platform/com/unknwn.h"
#include "platform/win/menu.h"

namespace Trevo {

namespace {

// The stored entries: "RecentFiles\File1" (newest) to "RecentFiles\File4"; an empty or
// missing value ends the list.
ZEL::String KeyOf(size_t index) {
  return ZEL::String((u"RecentFiles\\File" + std::u16string(1, char16_t(u'1' + index))).c_str());
}

}  // namespace

RecentFiles::RecentFiles(Opener open, SettingsSource settings)
    : m_open(std::move(open)), m_settings(std::move(settings)) {}

RecentFiles::~RecentFiles() {
  // The group was created with this object as its handler, so its commands go before the object
  // does.
  if (m_group) m_group->RemoveAllCommands();
}

CComPtr<IXMLSettings> RecentFiles::Settings() {
  CComPtr<IXMLSettings> settings;
  if (m_settings) {
    // The pointer alone tells the callers whether there is a store; the application is asked only
    // when no source was given.
    m_settings(&settings.p);
  } else if (IVEKApplication *app = VEK::GetApplication()) {
    app->GetUserSettings(&settings.p);
  }
  return settings;
}

void RecentFiles::Load() {
  m_files.clear();
  if (CComPtr<IXMLSettings> settings = Settings()) {
    for (size_t i = 0; i < kMaxFiles; ++i) {
      ZEL::String value;
      const HRESULT hr = settings->GetString(KeyOf(i).AsInterface(), value.Out());
      if (FAILED(hr) || value.IsEmpty()) break;
      // A repeated value is skipped without ending the list: stored a, a, b loads as a, b.
      if (std::find(m_files.begin(), m_files.end(), value) == m_files.end())
        m_files.push_back(value);
    }
  }
  MakeCommands();
}

void RecentFiles::Add(const ZEL::String &path) {
  if (path.IsEmpty()) return;
  // The path is already first, so neither the store nor the menu would change.
  if (!m_files.empty() && m_files.front() == path) return;
  // Removing before inserting keeps the path once: a, b, c with c added becomes c, a, b.
  m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
  m_files.insert(m_files.begin(), path);
  if (m_files.size() > kMaxFiles) m_files.resize(kMaxFiles);
  Store();
  MakeCommands();
}

void RecentFiles::Store() {
  CComPtr<IXMLSettings> settings = Settings();
  if (!settings) return;
  // Every slot is written, the unused ones as empty text, so a shorter list leaves no old entry
  // for Load to read.
  for (size_t i = 0; i < kMaxFiles; ++i)
    settings->SetString(KeyOf(i).AsInterface(),
                        (i < m_files.size() ? m_files[i] : ZEL::String()).AsInterface());
  settings->Save();
}

// Index 0 with "/data/a&b.zeltvo" gives "&1 a&&b.zeltvo"; a path without a slash is shown whole.
ZEL::String RecentFiles::MenuText(size_t index, const ZEL::String &path) {
  std::u16string name = path.ToStdWString();
  if (const size_t slash = name.find_last_of(u'/'); slash != std::u16string::npos)
    name.erase(0, slash + 1);
  // An ampersand of the name shows as itself, not as a mnemonic.
  std::u16string shown;
  for (char16_t c : name) {
    if (c == u'&') shown += u'&';
    shown += c;
  }
  return ZEL::String((u"&" + std::u16string(1, char16_t(u'1' + index)) + u" " + shown).c_str());
}

DWORD RecentFiles::CommandId(size_t index) {
  const WORD space = VEK::IdSpaceOf(kRecentFilesSpace);
  // With space 0x1234 entry 0 is 0x12340001.
  return space ? (DWORD(space) << 16) | DWORD(index + 1) : 0;
}

void RecentFiles::MakeCommands() {
  if (!m_group) {
    // On failure the list stays, and the next Load or Add tries to make the group again.
    if (FAILED(VEK::CreateCommandGroup(&m_group.p, &kRecentFilesSpace,
                                       static_cast<IVEKCommandHandler *>(this), nullptr)) ||
        !m_group)
      return;
  } else {
    m_group->RemoveAllCommands();
  }
  for (size_t i = 0; i < m_files.size(); ++i) {
    const ZEL::String text = MenuText(i, m_files[i]);
    // The path names the item only; a file name's "|" or "^" would end its parts.
    std::u16string item = text.ToStdWString();
    std::replace_if(item.begin(), item.end(), [](char16_t c) { return c == u'|' || c == u'^'; },
                    u'_');
    const ZEL::String path(
        (u"File|" + item + u"^MRU_" + std::u16string(1, char16_t(u'1' + i))).c_str());
    CComPtr<IVEKCommand> command;
    if (SUCCEEDED(VEK::CreateCommandFromTexts(&command.p, DWORD(i + 1), path, text, m_files[i], 0,
                                              ZEL::String(), ZEL::String(), ZEL::String(),
                                              VEKCommandFlags::InMenus, nullptr)) &&
        command)
      m_group->AddCommand(command);
  }
  VEK::FireCommandEvent(TRUE);
}

int RecentFiles::IndexOf(DWORD commandId) const {
  // CommandId gives 0 while the space has no id, so without the test for 0 command 0 would match
  // the first entry.
  for (size_t i = 0; i < m_files.size(); ++i)
    if (commandId != 0 && commandId == CommandId(i)) return int(i);
  return -1;
}

void RecentFiles::Open(size_t index) {
  if (index >= m_files.size() || !m_open) return;
  const ZEL::String path = m_files[index];  // the open may change the list
  m_open(path);
}

STDMETHODIMP RecentFiles::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKCommandHandler>(this, iid, out);
}

STDMETHODIMP RecentFiles::OnCommand(DWORD commandId) {
  const int index = IndexOf(commandId);
  if (index < 0) return S_FALSE;
  Open(size_t(index));
  return S_OK;
}

STDMETHODIMP RecentFiles::EnableCommand(DWORD commandId, IVEKCommandEnabler *enabler) {
  if (IndexOf(commandId) < 0) return S_FALSE;
  return enabler ? enabler->Enable(VARIANT_TRUE) : E_POINTER;
}

STDMETHODIMP RecentFiles::DispatchCommand(DWORD, DWORD kind, void *object, DWORD value) {
  if (kind == kRowMenuPrepare) {
    HMENU menu = static_cast<HMENU>(object);
    if (!menu) return E_POINTER;
    for (size_t i = 0; i < m_files.size(); ++i)
      ::AppendMenuW(menu, MF_STRING, UINT_PTR(i + 1), MenuText(i, m_files[i]).c_str());
    return S_OK;
  }
  if (kind == kRowMenuChoice) {
    // Rows count from 1, as the prepare branch numbers them, so row 1 is entry 0.
    if (value < 1 || value > m_files.size()) return S_FALSE;
    Open(size_t(value - 1));
    return S_OK;
  }
  return S_FALSE;
}

}  // namespace Trevo
