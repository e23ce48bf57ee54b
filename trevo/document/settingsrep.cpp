/*
 * Reads and writes the settings as separate elements of one storage: units list, macros, menu
 * settings, display settings and registrar. Saving stops at the first element that fails, whereas
 * loading goes on past a failed units list or macros and reports it at the end. Elements with a
 * version newer than this code knows are refused with an exception, and older macro and registrar
 * forms are accepted or converted. Copies get their own clone of the registrar.
 */
#include "trevo/document/settingsrep.h"

#include <cstring>

#include "data/settings/displaystorage.h"
#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/objbase.h"
#include "utility/xzel.h"

namespace Trevo {

namespace {

constexpr DWORD kStreamRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr HRESULT kErrNewerVersion = static_cast<HRESULT>(0xA0048205);

// The class whose id space, shifted up 16 bits and with 1 added, marks the old form of the
// migrated setting.
constexpr GUID kMigratedSpaceGuid = qv::MakeGuid("{5DFEFB63-4984-494B-9516-1512BD8E899E}");

// Tests for an element by opening it. The pointer is local to its block, so the exclusive open has
// ended before the caller opens the element itself.
bool HasElement(IStorage *storage, const WCHAR *name, bool isStorage) {
  CComPtr<IUnknown> probe;
  HRESULT hr;
  if (isStorage) {
    CComPtr<IStorage> sub;
    hr = storage->OpenStorage(name, nullptr, kStreamRead, nullptr, 0, &sub.p);
  } else {
    CComPtr<IStream> stream;
    hr = storage->OpenStream(name, nullptr, kStreamRead, 0, &stream.p);
  }
  return SUCCEEDED(hr);
}

}  // namespace

// ---- SettingsRepCopyAuto

SettingsRepCopyAuto::SettingsRepCopyAuto(const SettingsRepCopyAuto &other)
    : ChannelSettings(other), macros(other.macros), menuSettings(other.menuSettings) {
  // The trailing text is the one part of the menu settings that a copy does not take over.
  menuSettings.SetTrailingText(ZEL::String());
  // The clone keeps the copy's stored messages apart from the original's. Without a registrar the
  // copy has none either.
  if (other.registrar) other.registrar->Clone(&registrar.p);
}

SettingsRepCopyAuto::~SettingsRepCopyAuto() { registrar.Release(); }

// ---- SettingsRep

SettingsRep *SettingsRep::MakeDefault(IUnknown *creator) {
  // Every creator this system makes is null; eight channels are the default.
  return new SettingsRep(8, creator);
}

STDMETHODIMP SettingsRep::Clone(IZELChannelSettings **copy) {
  return qv::ComBoundary([&] {
    // The caller receives the reference the new object starts with; when no copy is wanted, that
    // reference is released at once.
    auto *clone = new SettingsRep(*this);
    if (copy)
      *copy = clone;
    else
      clone->Release();
    return S_OK;
  });
}

STDMETHODIMP SettingsRep::Detach() {
  // The registrar is gone after this, so QuerySettingsRegistrar hands out null and SaveSettings
  // fails.
  registrar.Release();
  return ChannelSettings::Detach();
}

STDMETHODIMP SettingsRep::QuerySettingsRegistrar(ISettingsRegistrar **out) {
  // A missing registrar is not an error: the caller gets S_OK and a null pointer, and otherwise a
  // counted one to release.
  if (!out) return E_POINTER;
  *out = registrar;
  if (*out) (*out)->AddRef();
  return S_OK;
}

bool SettingsRep::SaveSettings(IStorage *settings) {
  if (!settings) return false;
  // A failure at any step returns at once, and the elements written before it stay in the storage.
  if (!SaveUnitsList(settings)) return false;
  {
    // Made without replacing; one saved before (a save into the same settings) is opened, so
    // that a second save succeeds.
    CComPtr<IStorage> macroStorage;
    constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    if (FAILED(settings->CreateStorage(u"MacroStorage", kMode, 0, 0, &macroStorage.p)))
      settings->OpenStorage(u"MacroStorage", nullptr, kMode, nullptr, 0, &macroStorage.p);
    // Covers both a storage that could be neither created nor opened and macros that could not be
    // written.
    if (!macroStorage || !macros.Save(macroStorage)) return false;
  }
  if (!SettingsStorage::WriteStream(settings, u"MenuSettings", [this](ZEL::BinOStream &out) {
        return menuSettings.Write(&out);
      }))
    return false;
  if (!SaveDisplaySettings(settings, *this)) return false;
  return SaveRegistrar(settings);
}

bool SettingsRep::SaveRegistrar(IStorage *settings) {
  bool saved = false;
  const bool written =
      SettingsStorage::WriteStream(settings, u"SettingsRegistrar", [&](ZEL::BinOStream &out) {
        // The version goes first because LoadRegistrar reads it to decide whether and how to read
        // the rest.
        out.PutShort(kRegistrarVersion);
        CComPtr<IPersistObject> persist;
        if (registrar)
          registrar->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p));
        // Without a registrar, or with one that lacks IPersistObject, saved stays false and the
        // whole save fails.
        saved = persist && SUCCEEDED(persist->Save(&out));
        return saved;
      });
  return written && saved;
}

bool SettingsRep::LoadSettings(IStorage *settings) {
  if (!settings) return false;
  // A units list or display settings cut short fail the load rather than load half.
  const bool unitsRead = LoadUnitsList(settings);
  // The registrar has no part in the result; only a newer version stops the load here, by
  // throwing.
  LoadRegistrar(settings);
  const bool macrosRead = LoadMacros(settings);
  const bool menuRead = SettingsStorage::ReadStream(
      settings, u"MenuSettings",
      [this](ZEL::BinIStream &in) { return menuSettings.ReadStream(&in); });
  // Thrown instead of returned, so that SettingsDocument::Load can answer this specific code and
  // not a plain E_FAIL.
  if (!LoadDisplaySettings(settings, *this))
    throw XZEL(ZEL::String(u"The display settings are cut short."), kErrDisplaySettingsUnreadable);
  return unitsRead && macrosRead && menuRead;
}

void SettingsRep::LoadRegistrar(IStorage *settings) {
  // Stays 0 when the stream is missing, so no migration is tried then.
  WORD version = 0;
  SettingsStorage::ReadStream(settings, u"SettingsRegistrar", [&](ZEL::BinIStream &in) {
    version = in.GetShort();
    if (!in.Good()) return false;
    if (version > kRegistrarVersion) throw XZEL(kErrNewerVersion);
    // Forms before 7 are skipped but still count as read, leaving the registrar as it was.
    if (version < 7) return true;
    CComPtr<IPersistObject> persist;
    if (registrar)
      registrar->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p));
    // A registrar that cannot read its form (newer classes, missing extensions) keeps what
    // it read; loading goes on.
    if (persist) persist->Load(&in);
    return true;
  });
  // Runs after the stream has been read, because the migration changes messages that the registrar
  // has just loaded.
  if (version == 7) MigrateRegistrar();
}

// Goes through the stored messages of one id space and rewrites the value of those that carry the
// old marker. Anything that does not fit is passed over, so a failure here never fails the load.
void SettingsRep::MigrateRegistrar() {
  if (!registrar) return;
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  WORD space = 0;
  if (!factory || FAILED(factory->GetIdSpace(kMigratedSpaceGuid, &space))) return;
  // An id space of 0x12 gives the marker 0x120001.
  const DWORD oldForm = DWORD(space) << 16 | 1;
  CComPtr<IEnumUnknown> items;
  if (FAILED(registrar->EnumMessages(WORD(VEKIds::OpenCloseWindow >> 16), &items.p)) || !items) return;
  // item is released at the end of each pass, since Next writes into the raw pointer and would
  // otherwise leak the previous reference.
  for (CComPtr<IUnknown> item; items->Next(1, &item.p, nullptr) == S_OK; item.Release()) {
    CComPtr<IMessage> message;
    if (FAILED(item->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p)))) continue;
    DWORD id = 0;
    // The enumeration covers a whole id space, so the exact message is picked out here.
    if (FAILED(message->GetId(&id)) || id != VEKIds::OpenCloseWindow) continue;
    // The record {id, 32-bit value}: the message's own copy, changed in place.
    const Trevo::RecordReader in(message);
    const DWORD second = in.Digit(1);
    // The types are checked first because the value is later overwritten as four raw bytes.
    if (in.Digit(0) != VEKARG_ID || (second != VEKARG_UINT32 && second != VEKARG_INT32)) continue;
    if (in.U32Or(0) == oldForm) {
      // The number read moves to the high word and the low word becomes 1, so 3 turns into
      // 0x30001.
      const DWORD value = in.U32Or(1) << 16 | 1;
      std::memcpy(in.At(1), &value, sizeof value);
    }
  }
}

// Takes macros from the older single stream if there is one, else from the storage that
// SaveSettings writes. Settings with neither are valid and simply have no macros to read.
bool SettingsRep::LoadMacros(IStorage *settings) {
  if (HasElement(settings, u"Macros", false))
    return SettingsStorage::ReadStream(settings, u"Macros", [this](ZEL::BinIStream &in) {
      const WORD version = in.GetShort();
      // in.Good() is tested before each use of version, as a stream cut short gives no usable
      // number.
      if (in.Good() && version > kMacrosVersion) throw XZEL(kErrNewerVersion);
      // Versions before 6 carry no macros that are read.
      if (in.Good() && version == kMacrosVersion) macros.LoadLegacy(in);
      return in.Good();
    });
  if (!HasElement(settings, u"MacroStorage", true)) return true;
  CComPtr<IStorage> macroStorage;
  if (FAILED(settings->OpenStorage(u"MacroStorage", nullptr, kStreamRead, nullptr, 0,
                                   &macroStorage.p)))
    return false;
  return macros.Load(macroStorage);
}

}  // namespace Trevo
