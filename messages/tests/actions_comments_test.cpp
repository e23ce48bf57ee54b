// The comment actions on a small recording through the real undo history.
#include <gtest/gtest.h>

#include "data/comments/comment.h"
#include "messages/actions/actionscomments.h"
#include "messages/tests/action_fixtures.h"

namespace {

using namespace acttest;

// Flags for a new comment. Passing neither this nor the next one makes an event comment, which the
// actions run but do not describe.
constexpr DWORD kOrdinary = 0x01000000;
constexpr DWORD kNumbered = 0x40000000;
// The top bit is set, so FAILED() is true for this code. The literal is too large for a signed
// 32-bit value, hence the cast.
constexpr HRESULT kQuiet = static_cast<HRESULT>(0xA004820F);

// A snapshot by value: equality covers number, channel, position and text but not object identity,
// which a test has to check through the pointer.
struct CommentState {
  INT32 number;
  INT32 channel;
  ULONGLONG block;
  std::u16string text;
  bool operator==(const CommentState &) const = default;
};

// Every comment of the data, block by block.
std::vector<CommentState> CommentsOf(TrevoMemData *data) {
  std::vector<CommentState> out;
  for (DWORD b = 0; b < data->BlockCount(); ++b) {
    const CommentArray *list = data->BlockAt(b)->Comments();
    // A block may have no comment list at all, and the null check in the loop condition skips it.
    for (DWORD i = 0; list && i < list->GetCount(); ++i) {
      CommentState s{};
      // Declared inside the loop because the address of the raw pointer is handed out below, which
      // bypasses the release of an earlier string.
      CComPtr<IZELString> text;
      list->GetAt(i)->GetComment(&s.block, &s.channel, &s.number, &text.p);
      s.text = Text(text);
      out.push_back(s);
    }
  }
  return out;
}

// Puts a comment straight into the data without the history, so no undo step exists for it. The
// tests use this to set up a state or to change it behind an action's back.
CComPtr<ITrevoComment> NewComment(TrevoMemData *data, const char16_t *text, LONG channel,
                                  ULONGLONG block, DWORD flags = kOrdinary | kNumbered) {
  ULONGLONG at = block;
  return data->NewComment(ZEL::String(text), channel, &at, 0, flags);
}

// The history is declared after the document and so is destroyed first, releasing its actions
// while the document they point to still exists.
struct Fixture {
  Fixture() : doc(MakeRecording({10, 8, 6}, 2)) {}
  FakeDocument doc;
  History history;
};

// Packs a position with the block in the low half and the tick in the high half: Block(1, 3) is
// 0x0000000300000001. The cast has to come before the shift, since shifting a 32-bit value by 32
// is undefined.
ULONGLONG Block(DWORD block, DWORD tick) { return ULONGLONG(tick) << 32 | block; }

TEST(CommentActions, AddCommentDoUndoRedoKeepsTheObjectAndNumber) {
  Fixture f;
  CComPtr<Trevo::AddComment> add(new Trevo::AddComment(&f.doc, 1, ZEL::String(u"hello"),
                                                       Block(1, 3), 0, kOrdinary | kNumbered));
  IAction *a = add;
  EXPECT_EQ(NameOf(a), u"Add Comment");
  ASSERT_EQ(f.history.Execute(a), S_OK);
  // Adding leaves the change flag clear, while the undo below sets it.
  EXPECT_FALSE(f.history.lastModified);
  // A bare pointer, valid because the action keeps the comment through undo. The check after redo
  // compares against it to show that no second object was made.
  ITrevoComment *made = add->Comment();
  ASSERT_NE(made, nullptr);
  const auto done = CommentsOf(f.doc.data);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].number, 1);
  CComPtr<IZELString> summary;
  ASSERT_EQ(f.history.Undo(), S_OK);
  EXPECT_TRUE(f.history.lastModified);
  EXPECT_TRUE(CommentsOf(f.doc.data).empty());
  ASSERT_EQ(f.history.Redo(), S_OK);
  // The snapshot includes the number, so this also shows that redo did not count the comment
  // again.
  EXPECT_EQ(CommentsOf(f.doc.data), done);
  EXPECT_EQ(add->Comment(), made);
  EXPECT_EQ(f.doc.EventNumbers(), (std::vector<int>{10, 11, 10}));
  // The modes of the three records: first do, undo, redo.
  std::vector<DWORD> modes;
  // Reads the four bytes at offset 12 of the event record as the mode, which tells first do (0),
  // undo (1) and redo (2) apart where events 10 and 11 alone would not.
  for (const Event &e : f.doc.events)
    modes.push_back(*reinterpret_cast<const DWORD *>(&e.record[12]));
  EXPECT_EQ(modes, (std::vector<DWORD>{0, 1, 2}));
  HRESULT hr = S_OK;
  const std::u16string detail = DescriptionOf(a, &hr);
  EXPECT_EQ(hr, S_OK);
  // The first 44 characters end inside the word after "Position: ", which keeps the formatted
  // position out of the comparison.
  EXPECT_EQ(detail.substr(0, 44), u"Add comment (#1) to channel 2\nPosition: Bloc");
}

TEST(CommentActions, AddCommentPastTheEndGoesToTheLastSample) {
  Fixture f;
  CComPtr<Trevo::AddComment> add(
      new Trevo::AddComment(&f.doc, -1, ZEL::String(u"x"), Block(9, 50), 0, kOrdinary));
  // Execute has not run, so the constructor does the clamping. Block 9 does not exist; the last
  // record has index 2 and 6 ticks, so the position becomes block 2, tick 5.
  EXPECT_EQ(add->BlockPosition(), f.doc.data->LastDataPosition());
  EXPECT_EQ(add->BlockPosition(), Block(2, 5));
}

TEST(CommentActions, EventCommentHasNoDescription) {
  Fixture f;
  CComPtr<Trevo::AddComment> add(
      new Trevo::AddComment(&f.doc, 0, ZEL::String(u"ev"), Block(0, 1), 0, 0));
  ASSERT_EQ(f.history.Execute(add), S_OK);
  ASSERT_NE(add->Comment(), nullptr);
  HRESULT hr = S_OK;
  EXPECT_TRUE(DescriptionOf(add, &hr).empty());
  EXPECT_EQ(hr, E_FAIL);
}

TEST(CommentActions, AddCommentsNumbersOnceAndNamesByCount) {
  Fixture f;
  // Comments made and taken out again, then added as a list.
  CComPtr<ITrevoComment> a = NewComment(f.doc.data, u"a", 0, Block(0, 2));
  CComPtr<ITrevoComment> b = NewComment(f.doc.data, u"b", -1, Block(1, 2));
  ITrevoComment *list[2] = {a, b};
  // The smart pointers a and b keep the two comments alive once the data has let go of them.
  f.doc.data->DeleteComments(2, list, true);
  ASSERT_TRUE(CommentsOf(f.doc.data).empty());
  // Read after the setup comments have used up their numbers. The action counts on from here, so a
  // counter of 2 would give 3 and 4.
  const LONG counter = f.doc.data->HighestComment();
  // Built for its name alone and never executed; a list of one gives the singular form.
  CComPtr<IAction> one(new AddComments(&f.doc, 1, list));
  EXPECT_EQ(NameOf(one), u"Add Comment");
  CComPtr<IAction> two(new AddComments(&f.doc, 2, list));
  EXPECT_EQ(NameOf(two), u"Add Comments");
  ASSERT_EQ(f.history.Execute(two), S_OK);
  EXPECT_FALSE(f.history.lastModified);
  const auto first = CommentsOf(f.doc.data);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].number, counter + 1);
  EXPECT_EQ(first[1].number, counter + 2);
  ASSERT_EQ(f.history.Undo(), S_OK);
  EXPECT_TRUE(f.history.lastModified);
  ASSERT_EQ(f.history.Redo(), S_OK);
  // Redo puts the same objects back without new numbers.
  EXPECT_EQ(CommentsOf(f.doc.data), first);
  HRESULT hr = S_OK;
  const std::u16string d = DescriptionOf(two, &hr);
  // A blank line separates the entries, so finding one followed by a new heading proves that both
  // comments are described. The text "across channels" comes from the comment on channel -1.
  EXPECT_NE(d.find(u"\n\nAdd comment (#"), std::u16string::npos);
  EXPECT_NE(d.find(u"across channels"), std::u16string::npos);
}

TEST(CommentActions, DeleteDescribesOnlyOrdinaryComments) {
  Fixture f;
  CComPtr<ITrevoComment> ordinary = NewComment(f.doc.data, u"keep", 1, Block(0, 2));
  CComPtr<ITrevoComment> event = NewComment(f.doc.data, u"ev", 0, Block(0, 3), 0);
  const auto before = CommentsOf(f.doc.data);
  CComPtr<IAction> del(new Trevo::DeleteComments(&f.doc, {ordinary, event}));
  EXPECT_EQ(NameOf(del), u"Delete Comments");
  ASSERT_EQ(f.history.Execute(del), S_OK);
  EXPECT_TRUE(f.history.lastModified);
  EXPECT_TRUE(CommentsOf(f.doc.data).empty());
  const std::u16string d = DescriptionOf(del);
  // Two comments were deleted, but without a blank line there is just one entry: the event comment
  // is left out.
  EXPECT_EQ(d.find(u"\n\n"), std::u16string::npos);
  EXPECT_EQ(d.substr(0, 34), u"Delete comment (#1) in channel 2\nP");
  ASSERT_EQ(f.history.Undo(), S_OK);
  EXPECT_EQ(CommentsOf(f.doc.data), before);
  // Events only: the description fails.
  CComPtr<IAction> events(new Trevo::DeleteComments(&f.doc, {event}));
  HRESULT hr = S_OK;
  DescriptionOf(events, &hr);
  EXPECT_EQ(hr, E_FAIL);
}

TEST(CommentActions, SetTextFollowsTheCommentItHolds) {
  Fixture f;
  CComPtr<ITrevoComment> target = NewComment(f.doc.data, u"old", 0, Block(0, 5));
  CComPtr<IAction> edit(new Trevo::SetCommentTextAction(&f.doc, target, ZEL::String(u"new")));
  EXPECT_EQ(DescriptionOf(edit).substr(0, 20), u"Change comment (#1) ");
  // A comment put before it in the same block outside the history moves its index.
  NewComment(f.doc.data, u"other", 0, Block(0, 1));
  ASSERT_EQ(f.history.Execute(edit), S_OK);
  auto now = CommentsOf(f.doc.data);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].text, u"other");
  EXPECT_EQ(now[1].text, u"new");
  ASSERT_EQ(f.history.Undo(), S_OK);
  EXPECT_EQ(CommentsOf(f.doc.data)[1].text, u"old");
  // Once the comment has left the data the action fails quietly and edits nothing.
  ITrevoComment *gone[1] = {target};
  // Taken out behind the history's back, so the redo below finds its comment no longer in the
  // data.
  f.doc.data->DeleteComments(1, gone, true);
  EXPECT_EQ(f.history.Redo(), kQuiet);
  ASSERT_EQ(CommentsOf(f.doc.data).size(), 1u);
  EXPECT_EQ(CommentsOf(f.doc.data)[0].text, u"other");
}

TEST(CommentActions, MoveAndUndoLeaveTheChangeFlagClear) {
  Fixture f;
  CComPtr<ITrevoComment> c = NewComment(f.doc.data, u"m", 0, Block(0, 2));
  CComPtr<IAction> move(new MoveCommentAction(&f.doc, c, Actions::Position(2, 4)));
  EXPECT_EQ(NameOf(move), u"Move Comment");
  ASSERT_EQ(f.history.Execute(move), S_OK);
  EXPECT_FALSE(f.history.lastModified);
  EXPECT_EQ(CommentsOf(f.doc.data)[0].block, Block(2, 4));
  // Records are counted from one and offsets from zero, so Position(2, 4) reads "Record 3, Offset
  // 4". The comment has already moved, so the "From" part relies on the position the action
  // remembered.
  EXPECT_EQ(DescriptionOf(move),
            u"Move comment (#1)\nFrom: Record 1, Offset 2\nTo: Record 3, Offset 4\nComment: m");
  ASSERT_EQ(f.history.Undo(), S_OK);
  EXPECT_FALSE(f.history.lastModified);
  EXPECT_EQ(CommentsOf(f.doc.data)[0].block, Block(0, 2));
}

}  // namespace
