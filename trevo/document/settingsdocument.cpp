/*
 * Ties a settings representation to the storage it came from and to the code that watches display
 * ranges. Loading and saving go through the representation, and saving also carries over elements
 * of the held storage that it does not write itself. Range requests are first resolved to a mode,
 * then go to the channel's own range or to a saved range found by link key. Stores notify the
 * range listener and the subject's observers. Editing works on a clone, so a cancelled dialog
 * leaves the current settings as they were.
 */
#include "trevo/document/settingsdocument.h"

#include <algorithm>
#include <cfloat>

#include "data/recording/trevomemdata.h"
#include "framework/messaging/eventtable.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/actions/actionschannel.h"
#include "platform/kernel/sync.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "storage/zelstg.h"
#include "trevo/document/docservices.h"
#include "trevo/document/trevo_res.h"
#include "utility/xzel.h"

namespace Trevo {

namespace {

constexpr DWORD kTemporaryMode = 0x4000012;  // delete on release, read-write, exclusive

// The saved-range key a device fills in: (first 0, second -1) when it does not.
constexpr ULONGLONG kUnlinkedKey = SavedRangeKey(0, 0xFFFFFFFFu);

// Holds an empty function until a dialog is installed; EditChannelSettings tests for that and
// treats it as a cancel.
SettingsDocument::ChannelSettingsDialog &InstalledDialog() {
  static SettingsDocument::ChannelSettingsDialog dialog;
  return dialog;
}

}  // namespace

STDMETHODIMP SettingsSubject::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<ISubject>(this, iid, object);
}

void SettingsDocument::SetChannelSettingsDialog(ChannelSettingsDialog dialog) {
  InstalledDialog() = std::move(dialog);
}

SettingsDocument::SettingsDocument(ISettingsRegistrar *defaultRegistrar, IUnknown *creator)
    : m_rep(SettingsRep::MakeDefault(creator)) {
  // Without a class registry, or when creation fails, the registrar stays null and the other
  // methods have to allow for that.
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
    registry->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar, IID_ISettingsRegistrar,
                             reinterpret_cast<void **>(&m_rep->registrar.p));
  if (m_rep->registrar && defaultRegistrar) m_rep->registrar->SetParent(defaultRegistrar);
}

// The listener, the subject's observers and the notices are not copied; the new document starts
// without them.
SettingsDocument::SettingsDocument(const SettingsDocument &other)
    : SettingsChildDoc(), m_rep(new SettingsRep(*other.m_rep)) {
  if (!other.m_held) return;
  try {
    HRESULT hr = ZELStgCreateStorage(ZEL::String(), kTemporaryMode, 0, &m_held.p);
    if (FAILED(hr) || !m_held)
      throw XZEL(u"Attempt to copy settings failed due to storage creation failure.",
                 FAILED(hr) ? hr : E_FAIL);
    hr = other.m_held->CopyTo(0, nullptr, nullptr, m_held);
    if (FAILED(hr)) throw XZEL(u"Attempt to copy settings failed.", hr);
  } catch (...) {
    // A constructor that throws never runs its destructor, so the representation's reference has
    // to be given back here.
    m_held.Release();
    m_rep->Release();
    throw;
  }
}

SettingsDocument::~SettingsDocument() {
  m_held.Release();
  m_rep->Release();
}

void SettingsDocument::Hold(IStorage *storage) {
  // Counting the new storage before releasing the old one keeps it alive when both are the same
  // object.
  if (storage) storage->AddRef();
  m_held.Release();
  m_held.p = storage;
}

void SettingsDocument::Notify(LONG channel) {
  if (m_rangeListener) m_rangeListener(VEKIds::Space4EC14960_11(), channel);
  // Observers get a pointer to this local, valid only during the call; channel -1 reaches them as
  // 0xFFFFFFFF.
  DWORD arg = DWORD(channel);
  m_subject.Notify(VEKIds::Space4EC14960_11(), &arg);
}

bool SettingsDocument::EditChannelSettings(HWND owner, LONG channelHint, DisplayMessageSink *sink,
                                           DWORD) {
  if (m_rep->device) {
    const HRESULT hr = m_rep->device->CheckAvailable(0, 0, 0);
    if (hr == ZEL_E_NOHARDWARE) {
      Trevo::Host::Get().ShowMessage(IDS_DEVICE_IN_USE, MB_OK | MB_ICONEXCLAMATION);
      return false;
    }
    // Only 0 and 1 let the dialog open. The unsigned comparison catches failure codes, whose top
    // bit is set, as well as success codes such as 2.
    if (ULONG(hr) > 1) return false;
  }
  // This extra reference keeps the registrar alive through the modal dialog, even if Detach drops
  // the representation's own.
  CComPtr<ISettingsRegistrar> registrar = m_rep->registrar;
  SettingsRep *clone = new SettingsRep(*m_rep);
  // A hint of 8 gives a limit of 64, a hint of 100 gives 100.
  const DWORD limit = DWORD(std::max<LONG>(channelHint, LONG(TrevoDisplayInfo::kMinChannelLimit)));
  clone->SetChannelLimit(limit);

  // The owner's popups (owned or child windows) stay disabled while the dialog runs, and
  // come back whatever it does.
  struct Popups {
    HWND owner;
    std::vector<HWND> disabled;
    static BOOL Take(HWND w, LPARAM self) {
      Popups &p = *reinterpret_cast<Popups *>(self);
      const bool ours = GetWindow(w, GW_OWNER) == p.owner || GetParent(w) == p.owner;
      // Windows that were already disabled are not recorded, so they are not wrongly enabled
      // afterwards.
      if (w != p.owner && ours && (GetWindowLongW(w, GWL_STYLE) & WS_POPUP) && IsWindowEnabled(w) &&
          std::find(p.disabled.begin(), p.disabled.end(), w) == p.disabled.end()) {
        EnableWindow(w, FALSE);
        p.disabled.push_back(w);
      }
      return TRUE;
    }
  } popups{owner, {}};
  if (owner) {
    // The first call reaches the owner's descendants, the second this thread's top-level windows,
    // where owned popups are found.
    EnumChildWindows(owner, &Popups::Take, reinterpret_cast<LPARAM>(&popups));
    EnumThreadWindows(GetCurrentThreadId(), &Popups::Take, reinterpret_cast<LPARAM>(&popups));
  }
  std::vector<HWND> &disabled = popups.disabled;
  struct Restore {
    std::vector<HWND> &windows;
    SettingsRep *clone;
    // Runs on every way out, including a cancel or an exception from the dialog. A popup may have
    // been destroyed in the meantime, hence the IsWindow test.
    ~Restore() {
      for (HWND w : windows)
        if (IsWindow(w)) EnableWindow(w, TRUE);
      clone->Release();
    }
  } restore{disabled, clone};

  const ChannelSettingsDialog &dialog = InstalledDialog();
  const INT_PTR answer = dialog ? dialog(owner, *clone, limit, registrar, sink, ExtraControls()) : IDCANCEL;
  if (answer != IDOK) return false;
  // Seen through the display base type, only that part of the clone is compared and taken over;
  // edits to the clone's macros or menu settings are dropped with it.
  TrevoDisplayInfo &current = *m_rep;
  const TrevoDisplayInfo &edited = *clone;
  // The differences must be sent before Assign, while the old values are still there to compare
  // with.
  if (sink) edited.SendDifferences(current, *sink);
  current.Assign(edited);
  return true;
}

std::shared_ptr<SettingsChildDoc> SettingsDocument::Copy() const {
  return std::make_shared<SettingsDocument>(*this);
}

HRESULT SettingsDocument::Load(IStorage *settings, DWORD) {
  // The storage is held even when reading it fails. Null settings release the previous storage and
  // end in E_FAIL.
  Hold(settings);
  try {
    return m_rep->LoadSettings(settings) ? S_OK : E_FAIL;
  } catch (const XZEL &e) {
    return e.GetCode();
  } catch (const std::exception &) {
    // The INFO reader's error: an extras text it cannot read.
    return E_FAIL;
  }
}

HRESULT SettingsDocument::Save(IStorage *settings, BOOL sameAsLoad, DWORD, BOOL) {
  try {
    if (m_rep->device) {
      // Stores the ranges in force now, so that QueryChannelRange can answer mode 2 from the
      // backup scale later, when there are no device settings.
      for (UINT i = 0; i < m_rep->numChannels && i < m_rep->ChannelLimit(); ++i) {
        // These limits are what gets stored if the query fills in nothing.
        double range[2] = {DBL_MAX, -DBL_MAX};
        QueryChannelRange(0, LONG(i), 2, range);
        m_rep->SetBackupScale(i, range[0], range[1]);
      }
    }
    if (!m_rep->SaveSettings(settings)) return E_FAIL;
  } catch (const XZEL &e) {
    return e.GetCode();
  }
  // Saving to another place leaves the document dirty, since its own storage is still behind.
  if (sameAsLoad) m_rep->dirty = 0;
  // Nothing is carried over when no storage is held, as after HandsOff, or when the target is the
  // held storage itself.
  if (m_held && settings && m_held != settings) {
    // The streams just written stay: only elements the settings do not hold are copied.
    SNB written = nullptr;
    // CopyTo skips the names in this null-terminated list. Without it, the old streams would
    // overwrite those just written under the same names.
    static const OLECHAR *const kWritten[] = {u"ChannelSettings",   u"MacroStorage",
                                              u"MenuSettings",      u"DisplaySettings",
                                              u"SettingsRegistrar", nullptr};
    written = const_cast<SNB>(kWritten);
    return m_held->CopyTo(0, nullptr, written, settings);
  }
  return S_OK;
}

HRESULT SettingsDocument::SaveCompleted(IStorage *settings, DWORD) {
  // With null settings the storage held so far is kept.
  if (settings) Hold(settings);
  return S_OK;
}

HRESULT SettingsDocument::HandsOff(DWORD) {
  // From here until Load or SaveCompleted supplies a storage, Save has no other elements to carry
  // over.
  m_held.Release();
  return S_OK;
}

HRESULT SettingsDocument::IsDirty(DWORD) { return m_rep->dirty ? S_OK : S_FALSE; }

void SettingsDocument::Detach() { m_rep->Detach(); }

void SettingsDocument::AssignChannelNames(const AssignableArrayBase<ZEL::String> &titles) {
  // The cast assigns only the array base of the titles. A list longer than the display count is
  // not shortened below.
  static_cast<AssignableArrayBase<ZEL::String> &>(m_rep->channelTitles) = titles;
  const DWORD n = std::min(m_rep->numChannels, m_rep->ChannelLimit());
  if (m_rep->channelTitles.GetCount() < n) m_rep->channelTitles.SetSize(n);
}

void SettingsDocument::TakeChannelNames(ZELData::TrevoMemData &data) {
  // The limit has to be set first, because AssignChannelNames uses it to cap the number of titles
  // it pads to.
  m_rep->SetChannelLimit(DWORD(std::max<LONG>(data.ChannelCount(), 0)));
  AssignChannelNames(data.channelNames);
}

void SettingsDocument::SetChannelCount(LONG count) {
  m_rep->SetNumChannels(count < 0 ? 0 : DWORD(count));
}

void SettingsDocument::SetChannelName(LONG index, const ZEL::String &name) {
  // The bound is the channel limit, not the display count, and an index outside it is ignored
  // without an error.
  if (index < 0 || DWORD(index) >= m_rep->ChannelLimit()) return;
  m_rep->StoreChannelTitle(UINT(index), name);
}

std::vector<CComPtr<IMessage>> SettingsDocument::StoredMessages(const GUID &type) const {
  std::vector<CComPtr<IMessage>> found;
  ISettingsRegistrar *registrar = m_rep ? m_rep->registrar.p : nullptr;
  IKeyFactory *keys = VEK::GetKeyFactory();
  if (!registrar) return found;
  // Channel calculations are read channel by channel; every other type in stored order.
  if (type != kChannelCalcMessageSpace)
    return VEKCppEventHandler::StoredMessagesOfType(registrar, type);
  if (!keys) return found;
  for (DWORD channel = 0; channel < m_rep->ChannelLimit(); ++channel) {
    CComPtr<ISettingsRegistrarKey> key;
    keys->CreateKeyWithParams(VEKIds::Channel_11(), channel, &kChannelCalcMessageSpace, &key.p);
    CComPtr<IUnknown> stored;
    // Channels without a stored calculation leave no gap: with messages for channels 0 and 2 the
    // result has two elements, so an index in it is not a channel number.
    if (!key || FAILED(registrar->LookupLocal(key, &stored.p)) || !stored) continue;
    CComPtr<IMessage> message;
    if (SUCCEEDED(stored->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p))) &&
        message)
      found.push_back(message);
  }
  return found;
}

DWORD SettingsDocument::DeviceRangeMode(LONG channel) {
  DWORD value = 0;
  if (m_rep->deviceSettings) m_rep->deviceSettings->GetHardwareFlags(0, channel, 0, &value);
  // The top bit selects the saved range: 0x80000000 gives 0, and a value left at 0 gives 1, also
  // without device settings.
  return LONG(value) >= 0 ? 1 : 0;
}

ULONGLONG SettingsDocument::LinkKey(LONG channel) {
  // The unlinked key stands when there are no device settings or they leave the key untouched.
  ULONGLONG key = kUnlinkedKey;
  if (m_rep->deviceSettings) m_rep->deviceSettings->GetLinkKey(0, channel, &key);
  return key;
}

HRESULT SettingsDocument::QueryChannelRange(DWORD context, LONG channel, DWORD mode,
                                            double *range) {
  if (!range) return E_POINTER;
  // Mode 2 is only a request to choose. It ends as the backup scale or is replaced by 0 or a
  // device mode before the lookup below.
  if (mode == 2) {
    if (!m_rep->deviceSettings) {
      double top, bottom;
      if (channel >= 0 && DWORD(channel) < m_rep->channelInfos.GetCount() &&
          m_rep->channelInfos[UINT(channel)].BackupScale(top, bottom)) {
        range[0] = top;
        range[1] = bottom;
        return S_OK;
      }
      mode = 0;
    } else {
      mode = DeviceRangeMode(channel);
    }
  }
  if (mode != 0) return m_rep->QueryChannelRange(context, channel, mode, range);
  return m_rep->QuerySavedRange(context, LinkKey(channel), range);
}

HRESULT SettingsDocument::StoreChannelRange(DWORD context, LONG channel, DWORD mode,
                                            const double *range) {
  if (mode == 2) mode = DeviceRangeMode(channel);
  if (mode != 0) {
    const HRESULT hr = m_rep->StoreChannelRange(context, channel, mode, range);
    // Sent whatever the store answered. The mode 0 path skips this because StoreSavedRange does
    // its own notifying.
    Notify(channel);
    return hr;
  }
  return StoreSavedRange(context, LinkKey(channel), range);
}

// Channels with the same link key share one saved range, so a store has to be announced for each
// linked channel that reads it, not just the one edited.
HRESULT SettingsDocument::StoreSavedRange(DWORD context, ULONGLONG key, const double *range) {
  const HRESULT hr = m_rep->StoreSavedRange(context, key, range);
  CComPtr<IUnknown> list;
  if (m_rep->deviceSettings) m_rep->deviceSettings->EnumLinkedChannels(0, key, &list.p);
  CComPtr<IEnumChannelNumbers> numbers;
  if (list) list->QueryInterface(IID_IEnumChannelNumbers, reinterpret_cast<void **>(&numbers.p));
  // Without a list every observer is told once.
  if (!numbers) {
    Notify(-1);
    return hr;
  }
  LONG batch[16];
  ULONG got = 0;
  // A batch that is not full ends the list: 20 channels come as 16 and 4, while 32 need a third
  // call that returns none.
  while (SUCCEEDED(numbers->Next(16, batch, &got)) && got > 0) {
    for (ULONG i = 0; i < got && i < 16; ++i) {
      DWORD value = 0;
      // deviceSettings cannot be null here, since the enumerator was obtained from it.
      m_rep->deviceSettings->GetHardwareFlags(0, batch[i], 0, &value);
      // Only a negative value makes a channel use the saved range, as in DeviceRangeMode; the
      // others did not change.
      if (LONG(value) < 0) Notify(batch[i]);
    }
    if (got < 16) break;
  }
  return hr;
}

}  // namespace Trevo
