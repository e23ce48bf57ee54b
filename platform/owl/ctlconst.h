// Message and style values of the standard controls, as the control wrappers send them.
#pragma once

#include "platform/owl/defs.h"

namespace owl::ctl {

// Buttons.
inline constexpr TMsgId BmGetCheck = 0x00F0, BmSetCheck = 0x00F1, BmGetState = 0x00F2,
                        BmSetState = 0x00F3, BmSetStyle = 0x00F4, BmClick = 0x00F5;
// The button kind is a number in the low four bits, not a set of flags. BsAutoRadioButton (0x9)
// shares a bit with BsDefPushButton (0x1), so masking with 0x1 would take a radio button for a
// default button. Mask with 0xF and compare for equality.
inline constexpr DWORD BsPushButton = 0x0, BsDefPushButton = 0x1, BsAutoCheckBox = 0x3,
                       BsAuto3State = 0x6, BsGroupBox = 0x7, BsAutoRadioButton = 0x9,
                       BsOwnerDraw = 0xB;
// Edits.
inline constexpr TMsgId EmGetSel = 0x00B0, EmSetSel = 0x00B1, EmGetModify = 0x00B8,
                        EmSetModify = 0x00B9, EmGetLineCount = 0x00BA, EmLineIndex = 0x00BB,
                        EmLineLength = 0x00C1, EmReplaceSel = 0x00C2, EmGetLine = 0x00C4,
                        EmLimitText = 0x00C5, EmCanUndo = 0x00C6, EmUndo = 0x00C7,
                        EmSetReadOnly = 0x00CF, EmGetLimitText = 0x00D5;
// Unlike the button kinds these are independent bits and combine with |: a multiline edit that
// scrolls both ways is 0x04 | 0x40 | 0x80 = 0xC4.
inline constexpr DWORD EsMultiline = 0x0004, EsAutoVScroll = 0x0040, EsAutoHScroll = 0x0080;
// Combo boxes.
inline constexpr TMsgId CbLimitText = 0x0141, CbAddString = 0x0143, CbDeleteString = 0x0144,
                        CbGetCount = 0x0146, CbGetCurSel = 0x0147, CbGetLbText = 0x0148,
                        CbGetLbTextLen = 0x0149, CbInsertString = 0x014A, CbResetContent = 0x014B,
                        CbFindString = 0x014C, CbSelectString = 0x014D, CbSetCurSel = 0x014E,
                        CbShowDropDown = 0x014F, CbGetItemData = 0x0150, CbSetItemData = 0x0151,
                        CbFindStringExact = 0x0158;
// CbsDropDownList (0x3) contains the bit of CbsDropDown (0x2), so telling the two apart takes a
// comparison of the low two bits. CbsAutoHScroll and CbsSort are plain flags beside that number.
inline constexpr DWORD CbsDropDown = 0x0002, CbsDropDownList = 0x0003, CbsAutoHScroll = 0x0040,
                       CbsSort = 0x0100;
// List boxes.
inline constexpr TMsgId LbAddString = 0x0180, LbInsertString = 0x0181, LbDeleteString = 0x0182,
                        LbResetContent = 0x0184, LbSetSel = 0x0185, LbSetCurSel = 0x0186,
                        LbGetSel = 0x0187, LbGetCurSel = 0x0188, LbGetText = 0x0189,
                        LbGetTextLen = 0x018A, LbGetCount = 0x018B, LbSelectString = 0x018C,
                        LbGetTopIndex = 0x018E, LbFindString = 0x018F, LbGetSelCount = 0x0190,
                        LbGetSelItems = 0x0191, LbSetTopIndex = 0x0197, LbGetItemData = 0x0199,
                        LbSetItemData = 0x019A, LbFindStringExact = 0x01A2;
// Without LbsNotify the list box does not tell its parent about selection changes or double
// clicks. Either multiple-selection style changes which messages apply: LbSetSel sets items there,
// while LbSetCurSel is for single selection.
inline constexpr DWORD LbsNotify = 0x0001, LbsSort = 0x0002, LbsMultipleSel = 0x0008,
                       LbsExtendedSel = 0x0800;
// Scroll bars.
inline constexpr TMsgId SbmSetPos = 0x00E0, SbmGetPos = 0x00E1, SbmSetRange = 0x00E2,
                        SbmGetRange = 0x00E3, SbmSetRangeRedraw = 0x00E6;
// SbsHorz is zero, so no bit test finds it; a scroll bar is horizontal when SbsVert is absent.
inline constexpr DWORD SbsHorz = 0x0, SbsVert = 0x1;
// Statics.
inline constexpr DWORD SsLeft = 0x0;

// Common controls.
inline constexpr TMsgId WmUser = 0x0400;
// Numbers counted from WmUser have meaning only for one window class: PbmSetRange and TtmActivate
// are both 0x401. Sent to the wrong control, a message is taken for another one.
inline constexpr TMsgId PbmSetRange = WmUser + 1, PbmSetPos = WmUser + 2, PbmDeltaPos = WmUser + 3,
                        PbmSetStep = WmUser + 4, PbmStepIt = WmUser + 5, PbmSetRange32 = WmUser + 6,
                        PbmGetRange = WmUser + 7, PbmGetPos = WmUser + 8,
                        PbmSetBarColor = WmUser + 9;
// UdmSetRange packs both limits into 16-bit halves of one parameter, so a limit such as 70000
// needs UdmSetRange32, which gives each limit its own parameter. The same split holds for
// UdmSetPos and UdmSetPos32.
inline constexpr TMsgId UdmSetRange = WmUser + 101, UdmGetRange = WmUser + 102,
                        UdmSetPos = WmUser + 103, UdmGetPos = WmUser + 104,
                        UdmSetBuddy = WmUser + 105, UdmGetBuddy = WmUser + 106,
                        UdmSetRange32 = WmUser + 111, UdmGetRange32 = WmUser + 112,
                        UdmSetPos32 = WmUser + 113, UdmGetPos32 = WmUser + 114;
// This base keeps the tab numbers clear of those counted from WmUser, which end here at WmUser +
// 114 = 0x472.
inline constexpr TMsgId TcmFirst = 0x1300;
// The W messages carry a structure with UTF-16 text, which fits tchar; the others pass no text and
// have one number for both character sets.
inline constexpr TMsgId TcmGetItemCount = TcmFirst + 4, TcmDeleteItem = TcmFirst + 8,
                        TcmDeleteAllItems = TcmFirst + 9, TcmGetCurSel = TcmFirst + 11,
                        TcmSetCurSel = TcmFirst + 12, TcmGetItemW = TcmFirst + 60,
                        TcmSetItemW = TcmFirst + 61, TcmInsertItemW = TcmFirst + 62;
// Grouped by use, not by number. The tool messages ending in W take a structure whose size field
// must be filled in before sending.
inline constexpr TMsgId TtmActivate = WmUser + 1, TtmSetDelayTime = WmUser + 3,
                        TtmAddToolW = WmUser + 50, TtmDelToolW = WmUser + 51,
                        TtmUpdateTipTextW = WmUser + 57, TtmGetToolCount = WmUser + 13,
                        TtmSetMaxTipWidth = WmUser + 24, TtmPop = WmUser + 28;
// The highest list view number here is 0x1000 + 116 = 0x1074, still below TcmFirst.
inline constexpr TMsgId LvmFirst = 0x1000;
// An item index of -1 has a special meaning in two of these: LvmSetItemState then changes every
// item, and LvmGetNextItem starts its search before the first one.
inline constexpr TMsgId LvmGetItemCount = LvmFirst + 4, LvmDeleteItem = LvmFirst + 8,
                        LvmDeleteAllItems = LvmFirst + 9, LvmGetNextItem = LvmFirst + 12,
                        LvmEnsureVisible = LvmFirst + 19, LvmDeleteColumn = LvmFirst + 28,
                        LvmSetItemState = LvmFirst + 43, LvmGetItemState = LvmFirst + 44,
                        LvmSetExtendedListViewStyle = LvmFirst + 54,
                        LvmGetExtendedListViewStyle = LvmFirst + 55, LvmGetItemW = LvmFirst + 75,
                        LvmSetItemW = LvmFirst + 76, LvmInsertItemW = LvmFirst + 77,
                        LvmInsertColumnW = LvmFirst + 97, LvmGetItemTextW = LvmFirst + 115,
                        LvmSetItemTextW = LvmFirst + 116;

}  // namespace owl::ctl
