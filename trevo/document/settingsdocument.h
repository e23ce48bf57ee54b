// The settings child document of a document: it owns the settings representation, holds the
// storage it was loaded from or saved to, loads and saves the "Settings" storage, copies
// itself for new documents and answers the display ranges with the device's help.
//
// Threads: GUI thread only.
// Exceptions: the copy constructor throws XZEL when the held storage cannot be copied; the
// rest answer codes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "data/settings/linkedchannels.h"
#include "framework/messaging/subject.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "trevo/document/settingsrep.h"
#include "trevodoccore/docfaces.h"

namespace Trevo {

inline constexpr GUID CLSID_SettingsChildDoc =
    qv::MakeGuid("{E40BE0BD-0AFF-4BE3-9B9E-57439AECDF41}");

// The settings' subject: observers attached to it hear of stored display ranges
// (VEKIds::Space4EC14960_11 with a pointer to the channel as a DWORD, -1 for none). It lives
// as long as its settings document; references do not count.
class SettingsSubject final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>, VEKSubject> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
};

class SettingsDocument : public SettingsChildDoc {
 public:
  // The Channel Settings dialog run modally over a clone of the settings (channel limit,
  // the registrar, the sink and the document's extra dialog controls beside it); IDOK when
  // confirmed. The program installs the dialog at start-up; tests install their own. An
  // empty function answers IDCANCEL.
  using ChannelSettingsDialog = std::function<INT_PTR(
      HWND owner, SettingsRep &clone, DWORD channelLimit, ISettingsRegistrar *registrar,
      DisplayMessageSink *sink, const InterfaceArray<ICSDialogControl> &extraControls)>;
  static void SetChannelSettingsDialog(ChannelSettingsDialog dialog);

  // From defaults: a new representation and a new registrar (class 0x80000001) whose parent
  // is defaultRegistrar (may be null). No storage held.
  SettingsDocument(ISettingsRegistrar *defaultRegistrar, IUnknown *creator);
  // A copy of other's representation; when other holds a storage, a temporary one holding
  // its elements.
  SettingsDocument(const SettingsDocument &other);
  SettingsDocument &operator=(const SettingsDocument &) = delete;
  ~SettingsDocument() override;

  SettingsRep &Rep() const { return *m_rep; }
  TrevoDisplayInfo &GetDisplayInfo() const { return *m_rep; }
  IStorage *HeldStorage() const { return m_held; }
  // Receives the settings' events (VEKIds::Space4EC14960_11 when a display range was
  // stored, with the channel; -1 for none).
  using RangeListener = std::function<void(DWORD event, LONG channel)>;
  void SetRangeListener(RangeListener listener) { m_rangeListener = std::move(listener); }
  // The subject the document observes.
  ISubject *Subject() { return &m_subject; }

  // Runs the Channel Settings dialog on a clone of the settings, with the larger of
  // channelHint and 64 as its channel limit. A device in use by another application shows
  // message 18727 and answers false, as does any other refusal of the device. When the
  // dialog is confirmed, the clone's display settings send their differences to sink (when
  // given) and replace the current ones; true. Popup windows owned by owner are disabled
  // while it runs.
  bool EditChannelSettings(HWND owner, LONG channelHint, DisplayMessageSink *sink,
                           DWORD reserved = 0);

  // The display settings take titles (shared), grown to the display count with empty ones.
  void AssignChannelNames(const AssignableArrayBase<ZEL::String> &titles);

  // The display range of a channel: mode 2 is the device's (the backup scale without a
  // device), mode 0 the saved range of the channel's link key, others the rep's.
  HRESULT QueryChannelRange(DWORD context, LONG channel, DWORD mode, double *range);
  HRESULT StoreChannelRange(DWORD context, LONG channel, DWORD mode, const double *range);
  HRESULT StoreSavedRange(DWORD context, ULONGLONG key, const double *range);

  // The settings' notification (0x80000000: the document is asked to close). Kept until
  // the settings model acts on it.
  void Notice(DWORD flags) { m_notices.push_back(flags); }
  const std::vector<DWORD> &Notices() const { return m_notices; }

  // ---- SettingsChildDoc
  std::shared_ptr<SettingsChildDoc> Copy() const override;
  // Holds settings; S_OK when loaded, E_FAIL when not, an XZEL code when refused.
  HRESULT Load(IStorage *settings, DWORD mode) override;
  // With a device, the backup scale of every display channel first; E_FAIL when the
  // representation could not be written; then the held storage's elements are copied in.
  HRESULT Save(IStorage *settings, BOOL sameAsLoad, DWORD mode, BOOL passThrough) override;
  HRESULT SaveCompleted(IStorage *settings, DWORD flags) override;
  HRESULT HandsOff(DWORD part) override;
  HRESULT IsDirty(DWORD flags) override;
  void Detach() override;
  void TakeChannelNames(ZELData::TrevoMemData &data) override;
  LONG ChannelCount() const override { return LONG(m_rep->numChannels); }
  void SetChannelCount(LONG count) override;
  void SetChannelName(LONG index, const ZEL::String &name) override;
  // The channels' set-calculation messages (each under its channel's key in their key space),
  // in channel order; the messages of any other type in the order the registrar stored them.
  std::vector<CComPtr<IMessage>> StoredMessages(const GUID &type) const override;

 private:
  void Hold(IStorage *storage);
  void Notify(LONG channel);
  // Slot 17 of the device settings: mode 1 when the channel's value is not negative, else 0.
  DWORD DeviceRangeMode(LONG channel);
  ULONGLONG LinkKey(LONG channel);

  SettingsRep *m_rep;
  CComPtr<IStorage> m_held;
  RangeListener m_rangeListener;
  SettingsSubject m_subject;
  std::vector<DWORD> m_notices;
};

}  // namespace Trevo
