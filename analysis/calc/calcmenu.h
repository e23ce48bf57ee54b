// The "Calculation" column of the Channel Settings dialog: per channel an exclusive popup of
// "no calculation" and the calculation classes extensions registered, each class editing its
// settings in its own dialog. Choices are staged as SetChanCalcMsg messages (one per
// channel) in a registrar of the menu's own, layered over the document's, and handed to the
// dialog's sink when the dialog is accepted.
//
// The class list (category kCalculationClassCategory of the class registry) and the memory of
// the last choice are process-wide: every calculation menu of every document shares them. The
// list holds the classes without references: the class registry keeps them alive.
//
// Threads: GUI thread only. Exceptions: none leave the faces.
#pragma once

#include <functional>

#include "analysis/calc/calcinterfaces.h"
#include "data/recording/datainterfaces.h"
#include "data/settings/csdialoginterfaces.h"
#include "framework/messaging/eventtable.h"
#include "framework/refcount.h"
#include "platform/com/atlbase.h"
#include "utility/arrays/arrays.h"

struct IAutoTrevoDoc;
struct IVEKApplication;
namespace owl {
class TMenu;
}

namespace TrevoLib {

inline constexpr LONG kFirstCalcCommand = 100;
inline constexpr LONG kEndCalcCommand = 200;
// The dialog's own item that the calculation items are placed around.
inline constexpr UINT kCalcMenuAnchorCommand = 15202;

// The process-wide calculation classes (capacity 8, growing by half, at least 8).
WeakInterfaceArray<ICalculationClass> &CalculationClasses();

// The channel and command id of the last calculation class chosen in any calculation menu;
// {-1, 0} before any.
struct LastCalcChoice {
  LONG channel = -1;
  LONG command = 0;
};
LastCalcChoice &LastCalculationChoice();

class ChanCalcManager : public VEKMessageSender {
 public:
  // The answer of a class's settings dialog that asks for the follow-up of the document.
  static constexpr HRESULT kFollowUpAnswer = 4;
  using FollowUp = std::function<void(IAutoTrevoDoc *document)>;

  ChanCalcManager() = default;
  ~ChanCalcManager() override;
  ChanCalcManager(const ChanCalcManager &) = delete;
  ChanCalcManager &operator=(const ChanCalcManager &) = delete;

  // target: the menu's message-handler face (not counted); the others are not counted either:
  // the owning menu holds them.
  void SetUp(IMessageHandler *target, IAutoTrevoDoc *document, ISettingsRegistrar *registrar,
             IVEKApplication *application, IUnknown *service);
  // Refills the process-wide list from the class registry's category; the list is left as it
  // was when the registry gives no enumerator. The class count.
  static LONG LoadCalculationClasses();

  // The class id staged or stored for the channel (the SetChanCalcMsg under
  // (VEKIds::Channel_11, channel)); 0 when none.
  DWORD GetChannelCalcId(LONG channel) const;
  // Fills the popup (already held by SetMenu) with "&No Calculation" and the classes.
  void BuildMenu(LONG channel, LONG reserved);
  // True when a class's settings dialog was accepted and its message sent.
  bool OnMenuCommand(LONG channel, LONG id, LONG_PTR extra);

  // Replaces the menu wrapper with one over menu (none for null).
  void SetMenu(HMENU menu);
  // What the answer kFollowUpAnswer calls (the document's component is outside this system);
  // nothing when unset.
  void SetFollowUp(FollowUp followUp) { m_followUp = std::move(followUp); }

 private:
  CComPtr<IUnknown> Lookup(DWORD id, LONG channel, const GUID *space) const;
  void Stage(LONG channel, DWORD classId, IPersistObject *settings);

  IAutoTrevoDoc *m_document = nullptr;
  ISettingsRegistrar *m_registrar = nullptr;
  IVEKApplication *m_application = nullptr;
  IUnknown *m_service = nullptr;
  LONG m_position = 0;
  LONG m_firstId = kFirstCalcCommand;
  LONG m_endId = kEndCalcCommand;
  LONG m_channel = -1;  // nothing changes it
  owl::TMenu *m_menu = nullptr;
  FollowUp m_followUp;
};

}  // namespace TrevoLib

class CSCalcMenu final : public ICSDialogControl,
                         public ICSDialogExclusiveMenu,
                         public VEKEventHandlerT<1> {
 public:
  // The menu of one document, which outlives it: its registrar is a new one (class
  // 0x80000001) over documentRegistrar. Loads the calculation classes. Counted from 0.
  CSCalcMenu(IVEKApplication *application, IAutoTrevoDoc *document,
             ISettingsRegistrar *documentRegistrar, IUnknown *service);
  ~CSCalcMenu() override;

  // ICSDialogControl, ICSDialogExclusiveMenu, IMessageHandler.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  // ---- ICSDialogControl
  STDMETHODIMP GetTitle(IZELString **title) override;
  STDMETHODIMP GetWidth(HDC dc, LONG *width) override;
  // With ok, every pending message in channel order goes to target; then the pending list is
  // emptied and the staged entries dropped.
  STDMETHODIMP EndDialog(VARIANT_BOOL ok, IMessageHandler *target) override;
  STDMETHODIMP GetOrder(LONG *order) override;
  STDMETHODIMP GetKind(LONG *kind) override;
  STDMETHODIMP GetWidthMode(DWORD *mode) override;
  STDMETHODIMP SetParentWindow(HWND) override { return S_OK; }
  STDMETHODIMP IsEnabled(LONG channel, VARIANT_BOOL *enabled) override;
  STDMETHODIMP IsAffectedBy(DWORD event, LONG channel, VARIANT_BOOL *affected) override;

  // ---- ICSDialogExclusiveMenu
  STDMETHODIMP BuildMenu(LONG channel, HMENU menu) override;
  // 100 for no calculation, 101 + the class's position, -1 for a class not loaded.
  STDMETHODIMP GetCheckedId(LONG channel, LONG *id) override;
  STDMETHODIMP OnCommand(LONG channel, LONG id, LONG_PTR extra) override;
  STDMETHODIMP GetText(LONG, IZELString **text) override;

  // Stages a SetChanCalcMsg: stored under (VEKIds::Channel_11, c), its settings under
  // (K, c), and made channel c's pending message.
  int OnSetChanCalc(IMessage *message);

  ISettingsRegistrar *Registrar() const { return m_registrar; }
  TrevoLib::ChanCalcManager &Manager() { return m_manager; }
  // The pending message of a channel; null when none.
  IMessage *Pending(LONG channel) const;

  VEK_DECLARE_EVENT_TABLE();

 private:
  VEKObjectCount m_refs;
  CComPtr<ISettingsRegistrar> m_registrar;
  // Not counted: the document owns the menu, and a counted reference would keep it for ever.
  IAutoTrevoDoc *m_document;
  TrevoLib::ChanCalcManager m_manager;
  InterfaceArray<IMessage> m_pending{8};
};
