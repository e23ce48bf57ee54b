// The document buttons of the document status bar: one per open document in opening order,
// with the document's name and an image for its state, and, while two or more documents are
// open, a show-all button in front of them. Pressing a button selects its document and hides
// the other documents' windows; the manager also points balloon tips at status-bar items.
//
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "framework/commands/commands.h"
#include "framework/documents/documentinterfaces.h"
#include "platform/com/atlbase.h"
#include "utility/text/zelstring.h"
#include "vekexe/docgadget.h"

namespace owl {
class TGadget;
class TGadgetWindow;
}  // namespace owl
namespace WTL {
class CBalloonHelp;
}

// The id space of the application's commands (a kind-1 balloon points at its number 28).
inline constexpr GUID kTrevoAppCommandSpace =
    qv::MakeGuid("{303CBB08-0D9D-410A-89DF-306B21F1D9AE}");

namespace SBDocumentBtnManager {

// Bits of a document's status word the images show.
inline constexpr DWORD kStateChanged = 0x10000000;
inline constexpr DWORD kStateCrossed = 0x20000000;
inline constexpr DWORD kStateTest = 0x40000000;
inline constexpr DWORD kStateWave = 0x80000000;
// The button image and its frame count of a status word.
struct ButtonImage {
  int resource;
  int frames;
};
ButtonImage ImageOf(DWORD status);

inline constexpr UINT kButtonMenu = 10009;
inline constexpr WORD kShowAllNumber = 0xFFFF;

// The framework application's event when document windows were shown or hidden from the
// buttons, and its argument.
inline constexpr DWORD kDocumentsShownEvent = 0x800A0001;
inline constexpr ULONG_PTR kDocumentsShownArgument = 4;
// Fires it through the framework application's event sink; nothing without one.
void FireDocumentsShownEvent();

// What the manager asks of the document manager and the frames.
class DocButtonOwner {
 public:
  virtual IDocument *ActiveDocument() = 0;
  virtual void SetActiveDocument(IDocument *document) = 0;
  virtual std::vector<IDocument *> OpenDocuments() = 0;
  virtual void CloseDocument(IDocument *document) = 0;
  virtual ZEL::String DocumentName(IDocument *document) = 0;
  virtual DWORD DocumentStatus(IDocument *document) = 0;
  virtual bool ApplicationVisible() = 0;
  // SW_SHOW, SW_SHOWNOACTIVATE or SW_HIDE on the frames of the document's views.
  virtual void ShowDocumentWindows(IDocument *document, int command) = 0;
  // Shows only this document's views and makes one of them current.
  virtual void ShowOnly(IDocument *document) = 0;
  // Event 0x800A0001 with the argument 4 (FireDocumentsShownEvent).
  virtual void FireDocumentsShown() = 0;
  // The frame of the document's current view gets the focus.
  virtual void FocusCurrentView(IDocument *) {}
  // Waiting window messages are handled.
  virtual void PumpWaitingMessages() {}
  // The handler of the buttons' commands (not counted; it outlives the manager): the frame
  // runs a pressed button's command and asks it whether the button is enabled through it.
  virtual IUnknown *CommandHandler() { return nullptr; }

 protected:
  ~DocButtonOwner() = default;
};

class DocButtonManager {
 public:
  // The buttons go on the bar (a window by then) in front of its first gadget (or the gadget
  // two after it); space is the id space of the buttons' commands.
  DocButtonManager(owl::TGadgetWindow *bar, DocButtonOwner *owner, WORD space, bool startAfterTwo);
  virtual ~DocButtonManager();
  DocButtonManager(const DocButtonManager &) = delete;
  DocButtonManager &operator=(const DocButtonManager &) = delete;

  void AddDocument(IDocument *document);
  HRESULT RemoveDocument(IDocument *document);
  HRESULT SelectDocument(IDocument *document, bool hideOthers);
  HRESULT SetDocumentTitle(IDocument *document, const ZEL::String &title);
  void SetDocumentState(IDocument *document, DWORD status);
  void ShowAllDocuments();
  void OnButtonCommand(DWORD commandId);
  void CloseDocument(DWORD commandId);
  void BringToFront(DWORD commandId);
  void SelectNextDocument(bool forward);
  // Whether "&Bring to Front" is enabled on a button's menu.
  bool CanBringToFront(DWORD commandId);
  // The target gadget of a balloon kind (1 to 7); null when there is none.
  owl::TGadget *BalloonTarget(int kind, IDocument *document);
  // Shows a balloon at the target; false when there is no target.
  bool ShowBalloonTip(int kind, IDocument *document, const ZEL::String &title, int icon,
                      const ZEL::String &text);

  // Button n's command id, and the show-all button's.
  DWORD ButtonId(size_t n) const { return DWORD(m_space) << 16 | DWORD(n); }
  DWORD ShowAllId() const { return DWORD(m_space) << 16 | kShowAllNumber; }
  size_t Count() const { return m_buttons.size(); }
  IDocument *DocumentAt(size_t n) const { return m_buttons[n].document; }
  ZELControls::DocumentGadget *GadgetOf(IDocument *document) const;
  ZELControls::ShowAllDocumentsGadget *ShowAllButton() const { return m_showAll; }
  // The command id of a document's button; 0 without one.
  DWORD CommandOf(IDocument *document) const;

 private:
  struct DocGadgetRef {
    IDocument *document;
    ZELControls::DocumentGadget *gadget = nullptr;
    CComPtr<IVEKCommand> command;
  };
  void MakeButton(size_t n);
  void MakeShowAll();
  void DropGadgets();
  DocGadgetRef *Find(IDocument *document);
  DocGadgetRef *FindByCommand(DWORD commandId);
  void Layout();

  // The bar, while its window lives (the bar may go before the manager).
  owl::TGadgetWindow *Bar() const;

  HWND m_barWindow;
  DocButtonOwner *m_owner;
  WORD m_space;
  bool m_startAfterTwo;
  owl::TGadget *m_firstSibling = nullptr;
  bool m_siblingFixed = false;
  std::vector<DocGadgetRef> m_buttons;
  ZELControls::ShowAllDocumentsGadget *m_showAll = nullptr;
  CComPtr<IVEKCommand> m_showAllCommand;
  std::unique_ptr<WTL::CBalloonHelp> m_balloon;
};

}  // namespace SBDocumentBtnManager
