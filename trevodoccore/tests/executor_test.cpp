// The undo history: the ring of 50, undo and redo, failures and their boxes, nesting, vetoes,
// clearing, the menu texts; action extra state; the local time stamp's text.
#include "trevodoccore/executor.h"

#include "trevodoccore/tests/doc_fixtures.h"
#include "utility/xzel.h"

using namespace doctest;

namespace {

// Number of TestAction objects alive, across tests. A test that checks it sets it to 0 first and
// can then see whether the history has let go of its actions.
int g_alive = 0;

class TestAction : public Action {
 public:
  explicit TestAction(std::string name, std::vector<std::string> *log = nullptr)
      : m_name(std::move(name)), m_log(log) {
    ++g_alive;
  }
  bool doOk = true, undoOk = true;
  bool throwInDo = false;
  std::function<void()> during;  // runs inside Do
  LONG GetTypeIdValue = 7;

  STDMETHODIMP GetTypeId(LONG *id) override {
    *id = GetTypeIdValue;
    return S_OK;
  }

 protected:
  // Protected, so an action cannot live on the stack or be deleted directly; it goes when its last
  // reference is released.
  ~TestAction() override { --g_alive; }
  bool DoImpl(bool &modified) override {
    // Logged before anything can fail, so a Do that throws or answers false still leaves its line,
    // such as "do bad".
    if (m_log) m_log->push_back("do " + m_name);
    if (throwInDo) throw XZEL(ZEL::String(u"broken"), E_FAIL);
    if (during) during();
    modified = true;
    return doOk;
  }
  bool UndoImpl(bool &modified) override {
    if (m_log) m_log->push_back("undo " + m_name);
    modified = true;
    return undoOk;
  }
  LONG FlagsImpl() override { return 0x201; }
  ZEL::String NameImpl() override { return ZEL::String::FromUtf8(m_name); }

 private:
  std::string m_name;
  std::vector<std::string> *m_log;
};

// The history is a plain member of the fixture, so AddRef and Release return a constant and never
// delete it. Its hooks write down what Executor reports and let a test refuse an action through
// veto.
class History : public Executor {
 public:
  STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  void OnBeforeAction(IAction *, int mode, HRESULT *v) override {
    hooks.push_back("before " + std::to_string(mode));
    *v = veto;
  }
  void OnAfterAction(bool, IAction *, int mode, HRESULT result, const ZEL::String &) override {
    hooks.push_back("after " + std::to_string(mode));
    // Receives the veto code as well when an action was refused before its Do.
    results.push_back(result);
  }
  // Counts the calls and ignores the flag passed.
  void SetDocumentModified(bool) override { ++modifiedCalls; }
  void PrepareForFirstAction(IAction *) override { ++prepares; }

  HRESULT veto = S_OK;
  std::vector<std::string> hooks;
  std::vector<HRESULT> results;
  int modifiedCalls = 0, prepares = 0;
};

// Returns a bare pointer that callers put into a CComPtr at once; the CComPtr's constructor adds
// the reference and its destructor drops it.
TestAction *NewAction(const std::string &name, std::vector<std::string> *log = nullptr) {
  return new TestAction(name, log);
}

class UndoHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    app = &TheApp();
    app->boxes.clear();
  }
  // The local reference ends on return, so afterwards an action lives only if the history has kept
  // it. That is what makes g_alive a count of the stored actions.
  HRESULT Run(const std::string &name) {
    CComPtr<IAction> a(NewAction(name, &log));
    return history.Execute(a);
  }
  std::string UndoText() {
    ZEL::String text;
    history.GetUndoText(text.Out());
    return text.ToUtf8();
  }
  std::string RedoText() {
    ZEL::String text;
    history.GetRedoText(text.Out());
    return text.ToUtf8();
  }
  App *app = nullptr;
  // Declared before history and so destroyed after it: actions still stored there hold a pointer
  // to this list.
  std::vector<std::string> log;
  History history;
};

// Runs a0 to a50. Storing a50 pushes out a0, which leaves a1 to a50, and Truncated reports that
// the oldest step is lost. PrepareForFirstAction comes once, not once per action.
TEST_F(UndoHistory, RingKeepsFifty) {
  g_alive = 0;
  for (int i = 0; i < 51; ++i) ASSERT_EQ(Run("a" + std::to_string(i)), S_OK);
  EXPECT_EQ(history.UndoCount(), 50);
  EXPECT_TRUE(history.Truncated());
  EXPECT_EQ(g_alive, 50);  // the first one went when the 51st was stored
  EXPECT_EQ(history.prepares, 1);
  EXPECT_EQ(history.modifiedCalls, 51);
  EXPECT_EQ(UndoText(), "&Undo a50");
  history.Clear(VARIANT_FALSE);
  EXPECT_EQ(g_alive, 0);
}

TEST_F(UndoHistory, UndoRedoAndTheRedoSide) {
  // Starts as true so that the check below proves CanUndo wrote the false itself.
  VARIANT_BOOL can = VARIANT_TRUE;
  EXPECT_EQ(history.CanUndo(&can), S_FALSE);
  EXPECT_EQ(can, VARIANT_FALSE);
  EXPECT_EQ(UndoText(), "&Undo");
  EXPECT_EQ(RedoText(), "&Redo");

  Run("a");
  Run("b");
  Run("c");
  ASSERT_EQ(history.Undo(), S_OK);
  EXPECT_EQ(RedoText(), "&Redo c");
  // Taken after the Undo, so the Redo has to raise it by exactly one.
  const LONG position = history.Position();
  ASSERT_EQ(history.Redo(), S_OK);
  EXPECT_EQ(history.Position(), position + 1);
  EXPECT_EQ(history.UndoCount(), 3);
  EXPECT_EQ(history.RedoCount(), 0);
  EXPECT_EQ(history.modifiedCalls, 4);

  ASSERT_EQ(history.Undo(), S_OK);
  ASSERT_EQ(history.Undo(), S_OK);
  // A failing Execute keeps the undone actions redoable.
  {
    CComPtr<TestAction> bad(NewAction("bad", &log));
    bad->doOk = false;
    // The cast is needed because the literal does not fit a signed 32-bit value and is therefore
    // unsigned, while HRESULT is signed.
    EXPECT_EQ(history.Execute(bad), static_cast<HRESULT>(0xA004820F));
  }
  EXPECT_EQ(history.RedoCount(), 2);
  EXPECT_TRUE(app->boxes.empty());  // the quiet code shows nothing
  // A new action drops them.
  Run("d");
  EXPECT_EQ(history.RedoCount(), 0);
  EXPECT_EQ(history.Redo(), S_FALSE);
  EXPECT_EQ(UndoText(), "&Undo d");
  // Redo runs Do again, hence the second "do c". The failed action appears because its Do was
  // called, and the Redo that answered S_FALSE adds no line.
  EXPECT_EQ(log, (std::vector<std::string>{"do a", "do b", "do c", "undo c", "do c", "undo c",
                                           "undo b", "do bad", "do d"}));
}

// The blocks share one history, so their order matters: the action whose Undo fails stays stored
// through the later ones.
TEST_F(UndoHistory, FailuresVetoesAndNesting) {
  // An Undo that fails: quiet, and the same action stays next to undo.
  {
    CComPtr<TestAction> a(NewAction("a", &log));
    a->undoOk = false;
    history.Execute(a);
    EXPECT_EQ(history.Undo(), static_cast<HRESULT>(0xA004820F));
    EXPECT_EQ(history.UndoCount(), 1);
    EXPECT_TRUE(app->boxes.empty());
  }
  // An action that throws: its text in the error box.
  {
    CComPtr<TestAction> a(NewAction("t", &log));
    a->throwInDo = true;
    EXPECT_EQ(history.Execute(a), E_FAIL);
    // Exactly one box, which also shows that the failed Undo before it added none.
    ASSERT_EQ(app->boxes.size(), 1u);
    EXPECT_EQ(app->boxes[0].style, 0x2010u);
    EXPECT_EQ(app->boxes[0].id, 0x800B0008u);
    EXPECT_EQ(app->boxes[0].caption, u"Quorvane Zarida Action Failed");
    // Searches for the text instead of comparing the whole, so the box may say more around it.
    EXPECT_NE(app->boxes[0].text.find(u"broken"), std::u16string::npos);
  }
  // A veto: Do is not called, the owner hears the code, Execute answers it.
  history.veto = E_ACCESSDENIED;
  // Earlier blocks have filled both lists; without clearing them the checks below would see old
  // entries.
  history.results.clear();
  log.clear();
  EXPECT_EQ(Run("v"), E_ACCESSDENIED);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(history.results, std::vector<HRESULT>{E_ACCESSDENIED});
  // The veto stays in force until reset, and would otherwise refuse the outer action below too.
  history.veto = S_OK;
  // An action running another through the same history: the inner one is not recorded.
  {
    CComPtr<TestAction> outer(NewAction("outer", &log));
    // Starts as S_OK, so the E_FAIL expected below can come only from the nested Execute.
    HRESULT inner = S_OK;
    outer->during = [&] {
      CComPtr<IAction> in(NewAction("inner", &log));
      inner = history.Execute(in);
    };
    // Compared with the count before, so the check does not depend on what the earlier blocks left
    // in the history.
    const LONG before = history.UndoCount();
    EXPECT_EQ(history.Execute(outer), S_OK);
    EXPECT_EQ(inner, E_FAIL);
    EXPECT_EQ(history.UndoCount(), before + 1);
    EXPECT_EQ(UndoText(), "&Undo outer");
  }
}

// Five actions and two undos leave a, b and c to undo, d and e to redo. g_alive at 0 proves both
// groups were released. Truncated is true although five actions cannot overflow the ring, so here
// it comes from Clear.
TEST_F(UndoHistory, ClearReleasesBothSides) {
  g_alive = 0;
  for (const char *n : {"a", "b", "c", "d", "e"}) Run(n);
  history.Undo();
  history.Undo();
  ASSERT_EQ(history.UndoCount(), 3);
  ASSERT_EQ(history.RedoCount(), 2);
  history.Clear(VARIANT_TRUE);
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(history.UndoCount(), 0);
  EXPECT_EQ(history.RedoCount(), 0);
  EXPECT_TRUE(history.Truncated());
  CComPtr<IAction> none;
  EXPECT_EQ(history.GetUndoAction(&none.p), S_FALSE);
  EXPECT_EQ(none, nullptr);
}

class Listener final : public qv::UnknownImpl<IActionStateListener> {
 public:
  // Points to the test's counter, which must outlive the listener.
  int *told;
  explicit Listener(int *t) : told(t) {}
  STDMETHODIMP OnActionReleased(DWORD, IAction *) override {
    ++*told;
    return S_OK;
  }
};

TEST(ActionExtraState, StoredAndToldOfRelease) {
  int told = 0;
  CComPtr<TestAction> action(NewAction("x"));
  CComPtr<IActionExtraStateContainer> extra;
  ASSERT_EQ(
      action->QueryInterface(IID_IActionExtraStateContainer, reinterpret_cast<void **>(&extra.p)),
      S_OK);
  CComPtr<IUnknown> listener;
  // Attach takes the pointer over without an AddRef, unlike the CComPtr constructor used for the
  // action above.
  listener.Attach(static_cast<IUnknown *>(new Listener(&told)));
  LONG index = -1;
  // Adding null succeeds but stores nothing: index keeps its -1, and the next add still gets slot
  // 0.
  EXPECT_EQ(extra->AddExtraState(nullptr, &index), S_OK);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(extra->AddExtraState(listener, &index), S_OK);
  EXPECT_EQ(index, 0);
  CComPtr<IUnknown> got;
  EXPECT_EQ(extra->GetExtraState(1, &got.p), E_INVALIDARG);
  // Null is refused here, and the read that follows shows the listener still in its slot.
  EXPECT_EQ(extra->SetExtraState(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(extra->GetExtraState(0, &got.p), S_OK);
  EXPECT_EQ(got, listener);
  got.Release();
  // extra is a reference to the action too, so both it and action must go before the listener is
  // told. The listener variable keeps its object alive meanwhile.
  extra.Release();
  action.Release();
  EXPECT_EQ(told, 1);
}

TEST(LocalTimeStamp, IsoAndZoneTexts) {
  ZEL::LocalTimeStamp t;
  t.utcOffset = -18000;
  // Years count from 1900 and months from 0, so 124 and 2 give 2024-03. The offset is in seconds:
  // -18000 / 3600 = -5 hours, printed as -05:00.
  t.year = 124;
  t.month = 2;
  t.day = 5;
  t.hours = 14;
  t.minutes = 7;
  t.seconds = 9;
  EXPECT_EQ(t.ToIsoText(), "2024-03-05 14:07:09.0-05:00");
  t.utcOffset = 36000;
  EXPECT_EQ(t.ZoneText(), "+10:00");
  // The daylight flag adds an hour to the printed zone: 19800 seconds are 5:30, which becomes
  // +06:30.
  t.daylight = 1;
  t.utcOffset = 19800;
  EXPECT_EQ(t.ZoneText(), "+06:30");
}

}  // namespace
