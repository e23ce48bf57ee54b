// Seeded sequences of actions, undo, redo and clear on the real undo history, each step checked
// against a model: the states before and after every kept action, the undo and redo counts,
// the menu texts and whether undo and redo are possible.
#include <gtest/gtest.h>

#include <random>

#include "data/comments/comment.h"
#include "data/persistence/datafile.h"
#include "messages/actions/actionscomments.h"
#include "messages/actions/actionsdata.h"
#include "messages/tests/action_fixtures.h"
#include "platform/com/hglobal_stream.h"
#include "platform/com/stg_api.h"
#include "utility/xzel.h"

namespace {

using namespace acttest;

// An action that fails: quietly, or by throwing XZEL.
class FailingAction final : public Action {
 public:
  // With throws false, DoImpl reports failure through its return value. With true it throws, and
  // since the test has no catch, Execute must turn the exception into a result code.
  explicit FailingAction(bool throws) : m_throws(throws) {}
  STDMETHODIMP GetTypeId(LONG *id) override {
    *id = 0;
    return S_OK;
  }

 private:
  bool DoImpl(bool &) override {
    if (m_throws) throw XZEL(ZEL::String(u"refused"), E_FAIL);
    return false;
  }
  bool UndoImpl(bool &) override { return false; }
  LONG FlagsImpl() override { return 0; }
  ZEL::String NameImpl() override { return ZEL::String(u"Failing"); }
  bool m_throws;
};

// The defaulted comparison covers all three members. The selection is left out, so undo is not
// held to restoring it.
struct State {
  Samples samples;
  std::vector<std::pair<ULONGLONG, std::u16string>> comments;
  LONG displayChannels;
  bool operator==(const State &) const = default;
};

// Flattens the comments of all blocks into one list in block order. Channel and number are read
// because GetComment hands them out, but only position and text are compared.
State StateOf(FakeDocument &doc) {
  State s{SamplesOf(doc.data), {}, doc.displayChannels};
  for (DWORD b = 0; b < doc.data->BlockCount(); ++b) {
    const CommentArray *list = doc.data->BlockAt(b)->Comments();
    // A block can answer a null list, so the pointer is tested in the loop condition before
    // GetCount.
    for (DWORD i = 0; list && i < list->GetCount(); ++i) {
      ULONGLONG at = 0;
      INT32 channel = 0, number = 0;
      CComPtr<IZELString> text;
      list->GetAt(i)->GetComment(&at, &channel, &number, &text.p);
      s.comments.emplace_back(at, Text(text));
    }
  }
  return s;
}

// The recording is released once saved. The returned storage keeps its lock bytes alive, and TRUE
// frees the memory with the last reference to them.
CComPtr<IStorage> PasteSource(DWORD length) {
  TrevoMemData *data = MakeRecording({length}, 2, 9);
  CComPtr<ILockBytes> bytes;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p);
  CComPtr<IStorage> storage;
  StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                               &storage.p);
  data->Save(0, storage, 0, ZELData::kWholeDataEnd);
  data->Release();
  return storage;
}

std::u16string MenuText(History &h, bool undo) {
  CComPtr<IZELString> s;
  undo ? h.GetUndoText(&s.p) : h.GetRedoText(&s.p);
  return Text(s);
}

struct Entry {
  std::u16string name;
  State before, after;
};

void RunSequence(unsigned seed, int steps) {
  SCOPED_TRACE(seed);
  std::mt19937 rng(seed);
  // Gives 0 to n - 1, so n must be positive. A draw of 25 with n = 12 gives 1.
  auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
  FakeDocument doc(MakeRecording({12, 9, 7}, 2));
  History history;
  std::vector<Entry> done, undone;
  bool ringFull = false;
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE(step);
    const State before = StateOf(doc);
    // A 2 clears once in 16 draws. Otherwise it reaches the switch's default, like 9 and 11, and
    // runs the quietly failing action.
    const int what = pick(12);  // 0 undo, 1 redo, 2 sometimes clear, else an action
    if (what == 0) {
      EXPECT_EQ(history.Undo(), done.empty() ? S_FALSE : S_OK);
      if (!done.empty()) {
        EXPECT_EQ(StateOf(doc), done.back().before);
        // The entry is copied to the other stack before the pop destroys it.
        undone.push_back(done.back());
        done.pop_back();
      }
    } else if (what == 1) {
      EXPECT_EQ(history.Redo(), undone.empty() ? S_FALSE : S_OK);
      if (!undone.empty()) {
        EXPECT_EQ(StateOf(doc), undone.back().after);
        done.push_back(undone.back());
        undone.pop_back();
      }
    } else if (what == 2 && pick(16) == 0) {
      history.Clear(VARIANT_FALSE);
      done.clear();
      undone.clear();
    } else {
      CComPtr<IAction> action;
      bool fails = false;
      DWORD records = doc.data->RecordCount();
      switch (what) {
        case 3:
        case 4: {
          // Clearing and cutting can leave no records, and pick(0) would divide by zero. The
          // action stays null and the step is skipped below.
          if (records == 0) break;
          const DWORD r = DWORD(pick(int(records)));
          LONG length = 0;
          doc.data->GetRecordLength(0, r, &length);
          // The start may equal the length: for 7 samples it is 0 to 7, and 7 selects an empty
          // range, which must still succeed and be kept.
          doc.Select(r, DWORD(pick(int(length) + 1)), r, DWORD(length));
          action = what == 3 ? static_cast<IAction *>(new ClearDataSelection(&doc, 0, 0))
                             : new CutData(&doc);
          break;
        }
        case 5:
          action = new PasteData(&doc, PasteSource(DWORD(1 + pick(5))), 0xFFFFFFFF);
          break;
        case 6:
          doc.selection->Reset();
          // One time in three no channel is marked, and ClearChannel must then fail. The
          // expectation is read back from the selection, not from the draw.
          if (pick(3)) doc.selection->MarkChannelSelected(pick(2), VARIANT_TRUE);
          action = new ClearChannel(&doc);
          {
            LONG selected = 0;
            doc.selection->GetSelectedChannelCount(&selected);
            fails = selected == 0;
          }
          break;
        case 7:
          // The shift binds tighter than the or, so draws of 4 and 2 give the position
          // 0x400000002. The channel is -1, 0 or 1.
          action = new Trevo::AddComment(&doc, pick(3) - 1, ZEL::String(u"c"),
                                         ULONGLONG(pick(5)) << 32 | DWORD(pick(3)), 0, 0x41000000);
          fails = doc.data->BlockCount() == 0;
          break;
        case 8:
          // The draw may equal the current count. Even then the action must return S_OK and take
          // an undo entry.
          action = new SetNumDisplayChannels(&doc, 1 + pick(8));
          break;
        case 9:
        case 10:
        default:
          action = new FailingAction(what == 10);
          fails = true;
          break;
      }
      if (!action) continue;
      CComPtr<IZELString> name;
      action->GetName(&name.p);
      const HRESULT hr = history.Execute(action);
      if (fails) {
        // S_FALSE and error codes both pass. Neither model stack is touched, so a failed action
        // must also leave the redo entries in place.
        EXPECT_NE(hr, S_OK);
        EXPECT_EQ(StateOf(doc), before);
      } else {
        ASSERT_EQ(hr, S_OK);
        done.push_back({Text(name), before, StateOf(doc)});
        // The 51st kept action pushes out the oldest, which leaves 50 to undo.
        if (done.size() > 50) {
          done.erase(done.begin());
          ringFull = true;
        }
        undone.clear();
      }
    }
    // The counts are asserted because later steps mean nothing once model and history differ. Only
    // this seed's run ends; the caller goes on to the next.
    ASSERT_EQ(history.UndoCount(), LONG(done.size()));
    ASSERT_EQ(history.RedoCount(), LONG(undone.size()));
    EXPECT_EQ(MenuText(history, true), done.empty() ? u"&Undo" : u"&Undo " + done.back().name);
    EXPECT_EQ(MenuText(history, false), undone.empty() ? u"&Redo" : u"&Redo " + undone.back().name);
    VARIANT_BOOL can = VARIANT_FALSE;
    EXPECT_EQ(history.CanUndo(&can), done.empty() ? S_FALSE : S_OK);
    EXPECT_EQ(history.CanRedo(&can), undone.empty() ? S_FALSE : S_OK);
    // Checked after failing and throwing actions too, so whatever an action opens on the selection
    // must be closed on those paths as well.
    EXPECT_EQ(doc.selection->open, 0);
  }
  // Without this check a change to the mix of steps could leave the trimming at 50 entries
  // untested while the test still passed.
  EXPECT_TRUE(ringFull) << "the run never passed the ring's size";
}

TEST(ActionSequences, SeededRunsAgreeWithTheModel) {
  // Bounded for CI; each run passes the ring's 50 entries.
  for (unsigned seed : {1u, 7u, 42u, 2024u}) RunSequence(seed, 400);
}

}  // namespace
