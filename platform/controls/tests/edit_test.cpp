/*
 * Exercises edit controls with typed keys, mouse input and window messages, and checks text,
 * selection, clipboard and what the parent is told. Each test makes its edits with distinct ids,
 * so the recorded WM_COMMAND notes can be sorted by sender. Sel and EditCodes turn the control's
 * state and those notes into plain values to compare. Typed input goes to the window with the
 * focus, so a test sets the focus before it types. The clipboard is shared between edits, and
 * several tests copy in one and paste in another.
 */
#include "fixture.h"

using namespace ctltest;
using qv::testing::ClickAt;
using qv::testing::MouseAt;
using qv::testing::PumpUntilIdle;
using qv::win::MouseEvent;

namespace {

class Edits : public ControlTest {
 protected:
  // Asks through two DWORD pointers, because the message's return value has only 16 bits for each
  // end. The smaller position comes first, whichever way the text was selected.
  std::pair<DWORD, DWORD> Sel(HWND e) {
    DWORD a = 0, b = 0;
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
  // Gives the codes sent by one control, in order. It does not empty the log, so codes from
  // earlier steps stay in until Clear.
  std::vector<UINT> EditCodes(int id) {
    std::vector<UINT> v;
    for (auto &n : Commands())
      if (n.id == id) v.push_back(n.code);
    return v;
  }
};

TEST_F(Edits, TypingSelectingAndClipboardRoundTripSingleLine) {
  HWND a = Make(WC_EDITW, u"", ES_AUTOHSCROLL | WS_BORDER, 10, 10, 150, 20, 1);
  HWND b = Make(WC_EDITW, u"", ES_AUTOHSCROLL | WS_BORDER, 10, 40, 150, 20, 2);
  ClickAt(a, {5, 5});
  EXPECT_EQ(GetFocus(), a);
  Clear();
  Type(u"hello world");
  EXPECT_EQ(Text(a), u"hello world");
  EXPECT_EQ(Sel(a), (std::pair<DWORD, DWORD>{11, 11}));
  // Each typed character is one EN_UPDATE and one EN_CHANGE.
  auto codes = EditCodes(1);
  // "hello world" has 11 characters with two notes each, which makes 22. The focus note of the
  // click is not among them, since the log was cleared after it.
  ASSERT_EQ(codes.size(), 22u);
  EXPECT_EQ(codes[0], EN_UPDATE);
  EXPECT_EQ(codes[1], EN_CHANGE);
  EXPECT_EQ(SendMessageW(a, EM_GETMODIFY, 0, 0), TRUE);

  // Shift+Ctrl+Left selects the last word; copy it and paste it into the other edit.
  Key(VK_LEFT, true, true);
  EXPECT_EQ(Sel(a), (std::pair<DWORD, DWORD>{6, 11}));
  SendMessageW(a, WM_COPY, 0, 0);
  SetFocus(b);
  Type(u"[]");
  // Puts the caret between the brackets. Pasting five characters there moves it from 1 to 6, just
  // before the closing bracket.
  Key(VK_LEFT);
  SendMessageW(b, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(b), u"[world]");
  EXPECT_EQ(Sel(b), (std::pair<DWORD, DWORD>{6, 6}));
  // Cut takes the selection out and undo puts it back.
  SetFocus(a);
  Key(VK_HOME);
  Key(VK_RIGHT, true, true);
  // The step to the next word takes the blank along, so six characters are selected.
  EXPECT_EQ(Sel(a), (std::pair<DWORD, DWORD>{0, 6}));
  SendMessageW(a, WM_CUT, 0, 0);
  EXPECT_EQ(Text(a), u"world");
  EXPECT_EQ(SendMessageW(a, EM_CANUNDO, 0, 0), TRUE);
  SendMessageW(a, WM_UNDO, 0, 0);
  EXPECT_EQ(Text(a), u"hello world");
  SendMessageW(b, EM_SETSEL, 0, -1);
  SendMessageW(b, WM_PASTE, 0, 0);
  // The cut put "hello " on the clipboard, and undoing it restored only the text. The paste
  // replaces everything because the whole text was selected.
  EXPECT_EQ(Text(b), u"hello ");
}

TEST_F(Edits, FocusNotificationsAndSetSel) {
  HWND a = Make(WC_EDITW, u"abc", 0, 10, 10, 150, 20, 4);
  HWND b = Make(WC_EDITW, u"", 0, 10, 40, 150, 20, 5);
  SetFocus(a);
  SetFocus(b);
  // The old edit reports its loss of focus before the new one reports its gain.
  EXPECT_EQ(Commands(), (std::vector<Note>{{WM_COMMAND, 4, EN_SETFOCUS},
                                           {WM_COMMAND, 4, EN_KILLFOCUS},
                                           {WM_COMMAND, 5, EN_SETFOCUS}}));
  Clear();
  SetFocus(a);
  SendMessageW(a, EM_SETSEL, 3, 1);  // the caret goes to the second position
  // The selection was given backwards, 3 to 1, but is reported in ascending order. Only the caret
  // shows the direction, and it is checked next.
  EXPECT_EQ(Sel(a), (std::pair<DWORD, DWORD>{1, 3}));
  UpdateWindow(a);
  POINT caret{};
  ASSERT_TRUE(GetCaretPos(&caret));
  // The answer packs x and y into one value, in client coordinates like those of GetCaretPos, so
  // the two can be compared.
  LRESULT at = SendMessageW(a, EM_POSFROMCHAR, 1, 0);
  EXPECT_EQ(caret.x, GET_X_LPARAM(at));
  EXPECT_EQ(caret.y, GET_Y_LPARAM(at));
  EXPECT_EQ(SendMessageW(a, EM_GETSEL, 0, 0), MAKELRESULT(1, 3));
  SendMessageW(a, EM_SETSEL, 0, -1);
  EXPECT_EQ(Sel(a), (std::pair<DWORD, DWORD>{0, 3}));
  SendMessageW(a, EM_SETSEL, static_cast<WPARAM>(-1), 0);  // deselects, keeps the caret
  auto s = Sel(a);
  EXPECT_EQ(s.first, s.second);
}

TEST_F(Edits, StylesFilterTypedText) {
  struct Case {
    DWORD style;
    const char16_t *typed;
    const char16_t *want;
  } cases[] = {
      {ES_NUMBER, u"a1b2", u"12"},          {ES_UPPERCASE, u"Ab c", u"AB C"},
      {ES_LOWERCASE, u"Ab C", u"ab c"},     {ES_READONLY, u"xyz", u""},
      {ES_AUTOHSCROLL, u"a\tb\rc", u"abc"},  // single line: tabs and returns are not text
  };
  for (auto &c : cases) {
    // Adds the style to each failure message, as all cases share the same checks.
    SCOPED_TRACE(c.style);
    HWND e = Make(WC_EDITW, u"", c.style, 10, 10, 150, 20, 9);
    SetFocus(e);
    Type(c.typed);
    EXPECT_EQ(Text(e), c.want);
    // Each case gets a new edit with the same id and place, so the former one is destroyed first.
    DestroyWindow(e);
  }
}

TEST_F(Edits, LimitAndMaxText) {
  HWND e = Make(WC_EDITW, u"", ES_AUTOHSCROLL, 10, 10, 150, 20, 3);
  SendMessageW(e, EM_LIMITTEXT, 5, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 5);
  SetFocus(e);
  Clear();
  Type(u"abcdefg");
  EXPECT_EQ(Text(e), u"abcde");
  // The last code belongs to the refused "g": five characters fit the limit and the remaining two
  // are turned away.
  EXPECT_EQ(EditCodes(3).back(), EN_MAXTEXT);
  // A paste is cut to the limit; a programmatic text is not refused.
  SendMessageW(e, EM_SETSEL, 0, -1);
  // The whole text is selected and will be replaced, so all five places are free and "12345" goes
  // in.
  SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"123456789"));
  EXPECT_EQ(Text(e), u"12345");
  // A text set whole is kept whole; typing still stops at the limit.
  SetWindowTextW(e, u"123456789");
  EXPECT_EQ(Text(e), u"123456789");
  SendMessageW(e, EM_LIMITTEXT, 0, 0);
  // A limit of 0 does not forbid text but stands for the largest possible one.
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
  // Without AUTOHSCROLL a single line takes only what fits its width.
  HWND narrow = Make(WC_EDITW, u"", 0, 10, 40, 40, 20, 8);
  SetFocus(narrow);
  Type(u"wwwwwwwwwwwwwwwwwwww");
  // The number of letters that fit depends on the font, so only the bounds are checked: some were
  // taken, but not all 20.
  EXPECT_LT(Text(narrow).size(), 20u);
  EXPECT_GT(Text(narrow).size(), 0u);
}

TEST_F(Edits, PasswordHidesAndRefusesCopy) {
  HWND e = Make(WC_EDITW, u"", ES_PASSWORD | ES_AUTOHSCROLL, 10, 10, 150, 20, 6);
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), u'*');
  SetFocus(e);
  Type(u"secret");
  EXPECT_EQ(Text(e), u"secret");
  HWND other = Make(WC_EDITW, u"kept", 0, 10, 40, 150, 20, 7);
  SendMessageW(other, EM_SETSEL, 0, -1);
  // Puts a known text on the clipboard first. If the password edit copied anything, the paste at
  // the end would show it in place of "kept".
  SendMessageW(other, WM_COPY, 0, 0);
  SendMessageW(e, EM_SETSEL, 0, -1);
  SendMessageW(e, WM_COPY, 0, 0);
  SendMessageW(e, WM_CUT, 0, 0);
  EXPECT_EQ(Text(e), u"secret");
  SendMessageW(other, EM_SETSEL, 4, 4);
  SendMessageW(other, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(other), u"keptkept");
}

TEST_F(Edits, MultiLineLinesAndKeyboardSelection) {
  HWND e = Make(WC_EDITW, u"", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL, 10, 10,
                200, 80, 10);
  SetFocus(e);
  Type(u"first\rsecond line\rthird");
  EXPECT_EQ(Text(e), u"first\r\nsecond line\r\nthird");
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 3);
  // "first" and its line break take 5 + 2 = 7 characters, so the second line starts at 7. The
  // third starts at 7 + 11 + 2 = 20, the position used for EM_LINEFROMCHAR below.
  EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, 1, 0), 7);
  EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, 3, 0), -1);
  // This message takes a character position and not a line number: 8 lies in the second line,
  // which is 11 long.
  EXPECT_EQ(SendMessageW(e, EM_LINELENGTH, 8, 0), 11);
  EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, 20, 0), 2);
  // EM_GETLINE reads the buffer's capacity from its first word, so that must be stored before the
  // call. The copied line has no terminator of its own, hence the explicit length of 11 below.
  WCHAR buf[32] = {};
  *reinterpret_cast<WORD *>(buf) = 31;
  EXPECT_EQ(SendMessageW(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buf)), 11);
  EXPECT_EQ(std::u16string(buf, 11), u"second line");
  // Ctrl+Home, then Shift+Down and Shift+End select the first two lines.
  Key(VK_HOME, false, true);
  Key(VK_DOWN, true);
  Key(VK_END, true);
  // Shift+Down goes from 0 to 7, the start of the second line, and Shift+End goes on to 7 + 11 =
  // 18. The line break after it is not selected and remains after the deletion.
  EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{0, 18}));
  // Backspace removes the selection; one more joins nothing (we are at the start).
  Type(u"\b");
  EXPECT_EQ(Text(e), u"\r\nthird");
  Type(u"\b");
  EXPECT_EQ(Text(e), u"\r\nthird");
  // The dialog manager may keep Enter from an edit without ES_WANTRETURN.
  HWND plain = Make(WC_EDITW, u"", ES_MULTILINE, 10, 100, 200, 60, 11);
  // The dialog manager passes the key message along with WM_GETDLGCODE, so an edit can answer for
  // Enter in particular.
  MSG enter{plain, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_FALSE(SendMessageW(plain, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
               DLGC_WANTALLKEYS);
  EXPECT_TRUE(SendMessageW(e, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
              DLGC_WANTALLKEYS);
}

TEST_F(Edits, MouseDragSelects) {
  HWND e = Make(WC_EDITW, u"drag across this text", ES_AUTOHSCROLL, 10, 10, 250, 20, 12);
  LRESULT p0 = SendMessageW(e, EM_POSFROMCHAR, 5, 0);
  LRESULT p1 = SendMessageW(e, EM_POSFROMCHAR, 11, 0);
  POINT a{GET_X_LPARAM(p0), GET_Y_LPARAM(p0) + 5};
  POINT b{GET_X_LPARAM(p1), GET_Y_LPARAM(p1) + 5};
  // Confirms that the point maps back to character 5 before the drag depends on it.
  EXPECT_EQ(LOWORD(SendMessageW(e, EM_CHARFROMPOS, 0, MAKELPARAM(a.x, a.y))), 5);
  MouseAt(MouseEvent::LeftDown, e, a);
  MouseAt(MouseEvent::Move, e, b);
  MouseAt(MouseEvent::LeftUp, e, b);
  PumpUntilIdle();
  EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{5, 11}));
  // The capture taken for the drag must be given back on release, or later mouse input would still
  // go to this edit.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Edits, MessagesAnswerAsTheClassicControl) {
  HWND e = Make(WC_EDITW, u"one two", ES_AUTOHSCROLL, 10, 10, 150, 20, 13);
  EXPECT_EQ(SendMessageW(e, EM_GETMODIFY, 0, 0), FALSE);
  SendMessageW(e, EM_SETSEL, 4, 7);
  // Replaces characters 4 to 7, the word "two". TRUE makes the change undoable, which the EM_UNDO
  // check below needs.
  SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"three"));
  EXPECT_EQ(Text(e), u"one three");
  EXPECT_EQ(SendMessageW(e, EM_GETMODIFY, 0, 0), TRUE);
  SendMessageW(e, EM_SETMODIFY, FALSE, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETMODIFY, 0, 0), FALSE);
  EXPECT_EQ(SendMessageW(e, EM_UNDO, 0, 0), TRUE);
  EXPECT_EQ(Text(e), u"one two");
  SendMessageW(e, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_EQ(SendMessageW(e, EM_CANUNDO, 0, 0), FALSE);

  EXPECT_EQ(SendMessageW(e, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(u"Search")), TRUE);
  WCHAR cue[16] = {};
  EXPECT_EQ(SendMessageW(e, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 16), TRUE);
  EXPECT_EQ(std::u16string(cue), u"Search");

  SendMessageW(e, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(4, 6));
  // The left margin is in the low word and the right one in the high word. The text rectangle
  // below shrinks by the same 4 and 6 pixels.
  EXPECT_EQ(SendMessageW(e, EM_GETMARGINS, 0, 0), MAKELRESULT(4, 6));
  RECT r{};
  SendMessageW(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.right, 150 - 6);

  SendMessageW(e, EM_SETREADONLY, TRUE, 0);
  EXPECT_TRUE(GetWindowLongW(e, GWL_STYLE) & ES_READONLY);
  SetFocus(e);
  Type(u"x");
  EXPECT_EQ(Text(e), u"one two");
  // WM_SETTEXT reports a change but clears the modify flag and the undo buffer.
  Clear();
  SetWindowTextW(e, u"new");
  EXPECT_EQ(EditCodes(13), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(SendMessageW(e, EM_GETMODIFY, 0, 0), FALSE);
}

TEST_F(Edits, ContextMenuOffersTheStandardCommands) {
  HWND e = Make(WC_EDITW, u"pick me", ES_AUTOHSCROLL, 10, 10, 150, 20, 15);
  // The menu's modal loop reads the input queued after the click: the mnemonic of "Select All".
  MouseAt(MouseEvent::RightDown, e, {10, 5});
  MouseAt(MouseEvent::RightUp, e, {10, 5});
  // The keys must be queued before the pump runs. The menu's loop runs inside the pump and picks
  // them up there.
  qv::win::InjectKey('A', true);
  qv::win::InjectKey('A', false);
  PumpUntilIdle();
  EXPECT_EQ(GetFocus(), e);
  EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{0, 7}));
  // Then Copy ("C") and, in another edit, Paste ("P").
  MouseAt(MouseEvent::RightDown, e, {10, 5});
  MouseAt(MouseEvent::RightUp, e, {10, 5});
  qv::win::InjectKey('C', true);
  qv::win::InjectKey('C', false);
  PumpUntilIdle();
  HWND other = Make(WC_EDITW, u"", ES_AUTOHSCROLL, 10, 40, 150, 20, 16);
  MouseAt(MouseEvent::RightDown, other, {10, 5});
  MouseAt(MouseEvent::RightUp, other, {10, 5});
  qv::win::InjectKey('P', true);
  qv::win::InjectKey('P', false);
  PumpUntilIdle();
  // The text came through the clipboard, so this also proves that the Copy command took the
  // selection made by "Select All".
  EXPECT_EQ(Text(other), u"pick me");
}

TEST_F(Edits, MultiLineScrollsWithItsScrollBar) {
  HWND e = Make(WC_EDITW, u"", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 10, 10, 200, 50, 14);
  std::u16string t;
  // Twenty lines and the empty one after the last break are far more than 50 pixels can show, so
  // there is room to scroll.
  for (int i = 0; i < 20; ++i) t += u"line\r\n";
  SetWindowTextW(e, t.c_str());
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  Clear();
  SendMessageW(e, WM_VSCROLL, SB_PAGEDOWN, 0);
  int first = static_cast<int>(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0));
  EXPECT_GT(first, 0);
  // The scroll bar counts in lines, so its position equals the first visible line.
  EXPECT_EQ(GetScrollPos(e, SB_VERT), first);
  EXPECT_EQ(EditCodes(14), (std::vector<UINT>{EN_VSCROLL}));
  // The low word is the number of lines scrolled, here -1 for one line up, and the high word says
  // that the message was carried out.
  EXPECT_EQ(SendMessageW(e, EM_SCROLL, SB_LINEUP, 0), MAKELRESULT(static_cast<WORD>(-1), TRUE));
  SendMessageW(e, EM_LINESCROLL, 0, -100);
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // Typing at the end scrolls the caret into view.
  SetFocus(e);
  Key(VK_END, false, true);
  EXPECT_GT(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

}  // namespace
