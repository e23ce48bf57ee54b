// The column protocol of the Channel Settings dialog: an extension column is an
// ICSDialogControl with either ICSDialogButton (a button per row) or ICSDialogExclusiveMenu
// (a popup of exclusive choices per row); the dialog's ICSExtendDialog takes such controls.
// Device extensions, the channel calculations and the dialog's own rate and amplifier columns
// use it alike.
//
// Threads: GUI thread only. Channels are row indices from 0.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/com/unknwn.h"
#include "platform/vek/vek.h"
#include "platform/vek/zelstring.h"

QV_DEFINE_IID(ICSDialogControl, "{35B18282-E412-11D3-80E8-005004AD3C53}");
struct DECLSPEC_NOVTABLE ICSDialogControl : public IUnknown {
  STDMETHOD(GetTitle)(IZELString **title) PURE;  // 3: the column heading
  // 4: the column width in pixels for the device context (the grid's font).
  STDMETHOD(GetWidth)(HDC dc, LONG *width) PURE;
  // 5: once, when the dialog ends: ok (0xFFFF) hands the kept messages to target's
  // HandleMessage; otherwise they are dropped.
  STDMETHOD(EndDialog)(VARIANT_BOOL ok, IMessageHandler *target) PURE;
  STDMETHOD(GetOrder)(LONG *order) PURE;  // 6: the order key among the columns
  // 7: 0 a button column (ICSDialogButton), 1 an exclusive menu (ICSDialogExclusiveMenu);
  // other kinds get no cell.
  STDMETHOD(GetKind)(LONG *kind) PURE;
  // 8: bit 31: the width is used as given; 0: the column is fitted against its title.
  STDMETHOD(GetWidthMode)(DWORD *mode) PURE;
  STDMETHOD(SetParentWindow)(HWND window) PURE;                    // 9
  STDMETHOD(IsEnabled)(LONG channel, VARIANT_BOOL *enabled) PURE;  // 10
  // 11: whether a device event for the channel needs the cell redrawn.
  STDMETHOD(IsAffectedBy)(DWORD event, LONG channel, VARIANT_BOOL *affected) PURE;
};

QV_DEFINE_IID(ICSDialogButton, "{CDC00112-EF7D-4DF0-B036-0D8C1E3DF720}");
struct DECLSPEC_NOVTABLE ICSDialogButton : public IUnknown {
  STDMETHOD(GetText)(LONG channel, IZELString **text) PURE;  // 3: the row's caption
  STDMETHOD(OnClick)(LONG channel) PURE;                     // 4
};

QV_DEFINE_IID(ICSDialogExclusiveMenu, "{35B18281-E412-11D3-80E8-005004AD3C53}");
struct DECLSPEC_NOVTABLE ICSDialogExclusiveMenu : public IUnknown {
  // 3: fills an empty popup with the row's choices.
  STDMETHOD(BuildMenu)(LONG channel, HMENU menu) PURE;
  STDMETHOD(GetCheckedId)(LONG channel, LONG *id) PURE;  // 4: the row's current choice
  // 5: the user chose the item; extra is the caller's word, passed on.
  STDMETHOD(OnCommand)(LONG channel, LONG id, LONG_PTR extra) PURE;
  // 6: the cell's text; a failure makes the cell show the chosen item's menu text.
  STDMETHOD(GetText)(LONG channel, IZELString **text) PURE;
};

QV_DEFINE_IID(ICSExtendDialog, "{B9E3760B-71CF-4622-BE4C-1B820E95D5D4}");
struct DECLSPEC_NOVTABLE ICSExtendDialog : public IUnknown {
  STDMETHOD(AddControl)(LONG reserved, ICSDialogControl *control) PURE;  // 3
  // 4: the dialog's message list with a reference; a null out is accepted.
  STDMETHOD(GetMessageList)(LONG reserved, IMessageHandler **list) PURE;
};
