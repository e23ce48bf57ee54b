// The standard controls' message and style values under the names the control wrappers use;
// the values are the controls' own.
#pragma once

#include "platform/controls/controls.h"
#include "platform/owl/defs.h"

namespace owl::ctl {

// Buttons.
inline constexpr TMsgId BmGetCheck = BM_GETCHECK, BmSetCheck = BM_SETCHECK,
                        BmGetState = BM_GETSTATE, BmSetState = BM_SETSTATE,
                        BmSetStyle = BM_SETSTYLE, BmClick = BM_CLICK;
// These are numbers held in the low four bits of the style, not separate flags. Clear those bits
// with ~0xF before ORing in another type, and compare (style & 0xF) for equality: BsAutoCheckBox
// is 3 and BsGroupBox is 7, so a plain & test for the first also matches the second. BsPushButton
// is 0, so ORing it in changes nothing.
inline constexpr DWORD BsPushButton = BS_PUSHBUTTON, BsDefPushButton = BS_DEFPUSHBUTTON,
                       BsAutoCheckBox = BS_AUTOCHECKBOX, BsAuto3State = BS_AUTO3STATE,
                       BsGroupBox = BS_GROUPBOX, BsAutoRadioButton = BS_AUTORADIOBUTTON,
                       BsOwnerDraw = BS_OWNERDRAW;
// Edits.
inline constexpr TMsgId EmGetSel = EM_GETSEL, EmSetSel = EM_SETSEL, EmGetModify = EM_GETMODIFY,
                        EmSetModify = EM_SETMODIFY, EmGetLineCount = EM_GETLINECOUNT,
                        EmLineIndex = EM_LINEINDEX, EmLineLength = EM_LINELENGTH,
                        EmReplaceSel = EM_REPLACESEL, EmGetLine = EM_GETLINE,
                        EmLimitText = EM_SETLIMITTEXT, EmCanUndo = EM_CANUNDO, EmUndo = EM_UNDO,
                        EmSetReadOnly = EM_SETREADONLY, EmGetLimitText = EM_GETLIMITTEXT;
// Unlike the button types these are independent bits and may be combined or tested one by one.
// They are read when the edit is created; switching an existing edit between single and multiple
// lines means making it again.
inline constexpr DWORD EsMultiline = ES_MULTILINE, EsAutoVScroll = ES_AUTOVSCROLL,
                       EsAutoHScroll = ES_AUTOHSCROLL;
// Combo boxes.
inline constexpr TMsgId CbLimitText = CB_LIMITTEXT, CbAddString = CB_ADDSTRING,
                        CbDeleteString = CB_DELETESTRING, CbGetCount = CB_GETCOUNT,
                        CbGetCurSel = CB_GETCURSEL, CbGetLbText = CB_GETLBTEXT,
                        CbGetLbTextLen = CB_GETLBTEXTLEN, CbInsertString = CB_INSERTSTRING,
                        CbResetContent = CB_RESETCONTENT, CbFindString = CB_FINDSTRING,
                        CbSelectString = CB_SELECTSTRING, CbSetCurSel = CB_SETCURSEL,
                        CbShowDropDown = CB_SHOWDROPDOWN, CbGetItemData = CB_GETITEMDATA,
                        CbSetItemData = CB_SETITEMDATA, CbFindStringExact = CB_FINDSTRINGEXACT;
// The first two are values of a two-bit type field: CbsDropDown is 2 and CbsDropDownList is 3, so
// testing for CbsDropDown with & matches both. Compare (style & 3) instead. The other two are
// flags.
inline constexpr DWORD CbsDropDown = CBS_DROPDOWN, CbsDropDownList = CBS_DROPDOWNLIST,
                       CbsAutoHScroll = CBS_AUTOHSCROLL, CbsSort = CBS_SORT;
// List boxes.
inline constexpr TMsgId LbAddString = LB_ADDSTRING, LbInsertString = LB_INSERTSTRING,
                        LbDeleteString = LB_DELETESTRING, LbResetContent = LB_RESETCONTENT,
                        LbSetSel = LB_SETSEL, LbSetCurSel = LB_SETCURSEL, LbGetSel = LB_GETSEL,
                        LbGetCurSel = LB_GETCURSEL, LbGetText = LB_GETTEXT,
                        LbGetTextLen = LB_GETTEXTLEN, LbGetCount = LB_GETCOUNT,
                        LbSelectString = LB_SELECTSTRING, LbGetTopIndex = LB_GETTOPINDEX,
                        LbFindString = LB_FINDSTRING, LbGetSelCount = LB_GETSELCOUNT,
                        LbGetSelItems = LB_GETSELITEMS, LbSetTopIndex = LB_SETTOPINDEX,
                        LbGetItemData = LB_GETITEMDATA, LbSetItemData = LB_SETITEMDATA,
                        LbFindStringExact = LB_FINDSTRINGEXACT;
// Without LbsNotify the list box does not tell its parent of selection changes and double clicks.
// Either of the two multiple-selection styles changes which messages apply: LbSetSel and
// LbGetSelItems serve those lists, LbSetCurSel the single-selection ones.
inline constexpr DWORD LbsNotify = LBS_NOTIFY, LbsSort = LBS_SORT, LbsMultipleSel = LBS_MULTIPLESEL,
                       LbsExtendedSel = LBS_EXTENDEDSEL;
// Scroll bars.
inline constexpr TMsgId SbmSetPos = SBM_SETPOS, SbmGetPos = SBM_GETPOS, SbmSetRange = SBM_SETRANGE,
                        SbmGetRange = SBM_GETRANGE, SbmSetRangeRedraw = SBM_SETRANGEREDRAW;
// SbsHorz is 0, so a horizontal bar is recognised by the absence of SbsVert.
inline constexpr DWORD SbsHorz = SBS_HORZ, SbsVert = SBS_VERT;
// Statics.
inline constexpr DWORD SsLeft = SS_LEFT;

}  // namespace owl::ctl
