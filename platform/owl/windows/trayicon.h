// An icon in the desktop's notification area, owned by a window that receives its callbacks.
#pragma once

#include "platform/owl/defs.h"
#include "platform/owl/app/module.h"
#include "platform/owl/resid.h"
#include "platform/win/tray.h"

namespace owl {

class TWindow;

class TTrayIcon {
 public:
  // The icon is loaded from module; callbacks arrive at parent as message (wParam = id,
  // lParam = the mouse message or NIN_ notice).
  TTrayIcon(TWindow *parent, UINT message, const tstring &tip, TResId icon, UINT id,
            TModule &module);
  TTrayIcon(TWindow *parent, UINT message, const tstring &tip, HICON icon, UINT id = 0);
  virtual ~TTrayIcon();
  TTrayIcon(const TTrayIcon &) = delete;
  TTrayIcon &operator=(const TTrayIcon &) = delete;

  // Marks the icon shown (or hidden); an icon already created appears or goes at once.
  bool ShowIcon(bool show = true);
  // Adds the icon to the notification area once the parent has its window and the icon is
  // shown; true when it is there.
  bool Create();
  // Takes the icon out of the notification area; Create adds it again.
  bool RemoveIcon();
  bool SetIcon(HICON icon);
  bool SetIcon(TResId icon, TModule &module);
  // Tips longer than the record holds are cut to fit.
  bool SetTip(const tstring &tip);

  bool IsCreated() const { return Added; }
  bool IsVisible() const { return Visible; }
  UINT GetId() const { return Id; }
  const tstring &GetTip() const { return Tip; }

 private:
  NOTIFYICONDATAW Record(UINT flags) const;
  bool Add();

  TWindow *Parent;
  UINT Message;
  tstring Tip;
  HICON Icon;
  UINT Id;
  bool Visible = false;
  bool Created = false;  // Create was called
  bool Added = false;    // in the notification area now
};

}  // namespace owl
