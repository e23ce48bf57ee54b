// "Add Comment": the modeless dialog in which the user types a comment, picks its channel
// (or all) and its place (at the selection, at the end of the data or at the cursor the
// dialog was opened with). Add sends one scriptable message to the document, which adds the
// comment as an undoable action, and closes the dialog. While open it follows the document:
// a selection change proposes the channel and the place again (until the user picks a
// channel), and every addition of comments makes it ask the views to show the first of them
// (ShowComment2Msg).
//
// Ownership: the window object deletes itself when its window closes (delete on close);
// its opener keeps an owner link (SetOwnerLink) that the destructor clears, and may delete
// the dialog at any time, which closes it. It holds the document while it is open and lets
// it go, closing, when the document closes. GUI thread only.
#pragma once

#include "controls/ui/placement.h"
#include "data/comments/comment.h"
#include "framework/messaging/sender.h"
#include "framework/vekids.h"
#include "messages/selection/selectionobject.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/owl/controls/edit.h"
#include "platform/owl/controls/listbox.h"
#include "platform/vek/vek.h"
#include "trevodoccore/autotrevodoc.h"
#include "utility/arrays/bitset.h"

class AddCommentDlg : public owl::TDialog, public WindowLocation {
 public:
  // Flag bits.
  static constexpr DWORD kEndPossible = 1;  // "end of data" is possible (always)
  static constexpr DWORD kSelectionHasPosition = 2;
  static constexpr DWORD kHasCursor = 4;
  // Places.
  enum Place : DWORD { kAtSelection = 0, kAtEnd = 1, kAtCursor = 2 };

  struct DataAspect {
    DWORD id = VEKIds::DataSpaceRecords;
    DWORD index = 0;
  };
  struct CursorPosition {
    DWORD offset = 0;
    DWORD record = 0;
  };

  // channel: of the cursor position, -1 all.
  AddCommentDlg(IAutoTrevoDoc *document, LONG channel, DataAspect aspect,
                CursorPosition cursor, owl::TWindow *parent);
  ~AddCommentDlg() override;

  // The opener sets kHasCursor and kSelectionHasPosition before creating the window.
  void SetFlags(DWORD set) { flags |= set; }
  DWORD GetFlags() const { return flags; }
  DWORD GetPlace() const { return place; }
  // Cleared (set to null) when the dialog goes.
  void SetOwnerLink(AddCommentDlg **link) { ownerLink = link; }

  void SetupWindow() override;

  // Document events: 0 the selection changed; 10 comments were added, args {count,
  // comments, kind}.
  void OnSelectionChanged();
  void OnCommentsAdded(const ULONG_PTR *args);
  // The document is closing (0x80050008): the dialog lets it go and closes.
  void OnDocumentClosing();

 protected:
  void CmAdd();
  void CmClose();
  void CbnChannelChange();

 private:
  // The dialog detaches before it goes: the subject's count keeps nothing alive.
  class ObserverFace final
      : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, IObserver> {
   public:
    explicit ObserverFace(AddCommentDlg *owner) : owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP AttachTo(ISubject *) override { return S_OK; }
    STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *args) override;

   private:
    AddCommentDlg *owner;
  };

  void FillChannelList();
  int GetDefaultChannelEntry();
  CComPtr<IAutoTrevoSelection> Shim();
  void UpdateRadioButtons();

  LONG cursorChannel;
  ZEL::Bitset channels;
  ULONG channelCount = 0;
  DWORD flags = kEndPossible;
  DataAspect aspect;
  CursorPosition cursor;
  DWORD place = kAtEnd;
  CComPtr<IAutoTrevoDoc> document;
  bool channelChosen = false;

  owl::TComboBox *channelList;
  owl::TEdit *edit;
  owl::TRadioButton *atSelection, *atEnd, *atCursor;

  VEKMessageSender sender;
  CComPtr<ISubject> subject;
  ObserverFace observer{this};
  AddCommentDlg **ownerLink = nullptr;

  DECLARE_RESPONSE_TABLE(AddCommentDlg);
};
