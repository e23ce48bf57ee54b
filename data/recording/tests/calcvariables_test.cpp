// The calculation-variable collection: order and sameness of names, replacement in place,
// observers relayed to the variables, and Clone and Clear.
#include <gtest/gtest.h>

#include "data/recording/calcvariables.h"
#include "data/testing/calcvariable_fakes.h"

namespace {

using namespace calctest;

// Make hands over a reference that Attach adopts without counting again, so the collection dies
// with its last CComPtr. The final test relies on that.
CComPtr<IZELCalcVariables> NewCollection() {
  CComPtr<IZELCalcVariables> c;
  c.Attach(CalcVariable::CalcVariablesImpl::Make());
  return c;
}

TEST(CalcVariableCollection, NamesSortAndMatchWithoutCase) {
  struct Case {
    std::vector<const char *> added;
    std::vector<std::string> listed;
  };
  // Names compare without case, and a later match takes the earlier one's place with its own
  // spelling: adding ab, a, Ab, b leaves a, Ab, b. The empty name is allowed and sorts first.
  const Case cases[] = {
      {{"b", "A", "c"}, {"A", "b", "c"}},
      {{"Gain", "GAIN"}, {"GAIN"}},  // the second replaces the first
      {{"ab", "a", "Ab", "b"}, {"a", "Ab", "b"}},
      {{"x", "", "X"}, {"", "X"}},
  };
  for (const Case &c : cases) {
    auto all = NewCollection();
    for (const char *name : c.added) ASSERT_EQ(all->Add(0, MakeVariable(name)), S_OK);
    EXPECT_EQ(NamesOf(all), c.listed) << c.added.size();
  }
}

TEST(CalcVariableCollection, AReplacementKeepsThePlaceAndTheLength) {
  auto all = NewCollection();
  for (const char *name : {"a", "Gain", "z"}) all->Add(0, MakeVariable(name));
  auto upper = MakeVariable("GAIN");
  ASSERT_EQ(all->Add(0, upper), S_OK);
  // The cast to the implementation gives access to the stored array, to check the index and not
  // just the listed names.
  auto *impl = static_cast<CalcVariable::CalcVariablesImpl *>(all.p);
  ASSERT_EQ(impl->Variables().GetCount(), 3u);
  EXPECT_EQ(impl->Variables()[1], static_cast<IZELCalcVariable *>(upper.p));

  for (const char *asked : {"gain", "GAIN", "Gain"}) {
    ZEL::String name = ZEL::String::FromUtf8(asked);
    // Declared inside the loop because &found.p bypasses the smart pointer: writing over a held
    // pointer would lose its reference.
    CComPtr<IZELCalcVariable> found;
    EXPECT_EQ(all->Find(0, name.AsInterface(), &found.p), S_OK) << asked;
    EXPECT_EQ(found, static_cast<IZELCalcVariable *>(upper.p));
  }
  // A prefix of a held name is no match; the whole name must agree.
  ZEL::String missing = ZEL::String::FromUtf8("gai");
  CComPtr<IZELCalcVariable> found;
  EXPECT_EQ(all->Find(0, missing.AsInterface(), &found.p), S_FALSE);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(all->Find(0, nullptr, &found.p), S_FALSE);  // none is the empty name
  EXPECT_EQ(all->Add(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(impl->Variables().GetCount(), 3u);
}

TEST(CalcVariableCollection, ObserversReachVariablesAddedBeforeAndAfter) {
  Log log;
  auto all = NewCollection();
  CComPtr<LoggingObserver> first, second;
  first.Attach(new LoggingObserver("o1", &log));
  second.Attach(new LoggingObserver("o2", &log));
  auto a = MakeVariable("a", &log);
  all->Add(0, a);
  ASSERT_EQ(all->Advise(0, first), S_OK);
  ASSERT_EQ(all->Advise(0, second), S_OK);
  auto b = MakeVariable("b", &log);
  all->Add(0, b);
  // Advise registers the observer with the variables already held, and Add registers a new
  // variable with the observers already known, in the order they were advised.
  EXPECT_EQ(log, (Log{"add a o1", "add a o2", "add b o1", "add b o2"}));

  log.clear();
  b->Change();
  EXPECT_EQ(log, (Log{"notify o1 0", "notify o2 0"}));

  log.clear();
  // Flag 0 registers, 1 unregisters and 7 is refused. The refused call reaches no variable, as the
  // log below holds only the removals of the call after it.
  EXPECT_EQ(all->Advise(7, first), E_INVALIDARG);
  EXPECT_EQ(all->Advise(1, first), S_OK);
  EXPECT_EQ(log, (Log{"remove a o1", "remove b o1"}));
  auto *impl = static_cast<CalcVariable::CalcVariablesImpl *>(all.p);
  EXPECT_EQ(impl->Observers().GetCount(), 1u);
  // Unregistering one not registered still asks every variable.
  log.clear();
  EXPECT_EQ(all->Advise(1, first), S_OK);
  EXPECT_EQ(log, (Log{"remove a o1", "remove b o1"}));
  EXPECT_EQ(impl->Observers().GetCount(), 1u);
}

TEST(CalcVariableCollection, AddFromRegistersObserversInTheOrderYielded) {
  Log log;
  auto other = NewCollection();
  // Added as m, c but yielded in name order, so the observer is registered with c first.
  other->Add(0, MakeVariable("m", &log));
  other->Add(0, MakeVariable("c", &log));
  auto all = NewCollection();
  CComPtr<LoggingObserver> o;
  o.Attach(new LoggingObserver("o", &log));
  all->Advise(0, o);
  ASSERT_EQ(all->AddFrom(0, other), S_OK);
  EXPECT_EQ(log, (Log{"add c o", "add m o"}));
  EXPECT_EQ(NamesOf(all), (std::vector<std::string>{"c", "m"}));
  EXPECT_EQ(all->AddFrom(0, all), S_OK);  // itself: every name is already held
  EXPECT_EQ(NamesOf(all).size(), 2u);
}

TEST(CalcVariableCollection, CloneHasTheVariablesAndNoObservers) {
  Log log;
  auto all = NewCollection();
  auto gain = MakeVariable("gain", &log);
  all->Add(0, gain);
  CComPtr<LoggingObserver> o;
  o.Attach(new LoggingObserver("o", &log));
  all->Advise(0, o);
  CComPtr<IZELCalcVariables> copy;
  ASSERT_EQ(all->Clone(&copy.p), S_OK);
  EXPECT_EQ(NamesOf(copy), (std::vector<std::string>{"gain"}));
  EXPECT_EQ(static_cast<CalcVariable::CalcVariablesImpl *>(copy.p)->Observers().GetCount(), 0u);
  // A variable added to the copy is not observed; the shared one still is, through the first.
  auto fresh = MakeVariable("fresh", &log);
  // Cleared before the add, so that registering o with the new variable would show up as an extra
  // entry.
  log.clear();
  copy->Add(0, fresh);
  fresh->Change();
  // The clone holds the same variable object, not a duplicate, and that object keeps the observer
  // registered through the first collection.
  gain->Change();
  EXPECT_EQ(log, (Log{"notify o 0"}));
}

TEST(CalcVariableCollection, ClearUnregistersBeforeReleasing) {
  Log log;
  auto all = NewCollection();
  all->Add(0, MakeVariable("b", &log));
  all->Add(0, MakeVariable("a", &log));
  CComPtr<LoggingObserver> o1, o2;
  o1.Attach(new LoggingObserver("o1", &log));
  o2.Attach(new LoggingObserver("o2", &log));
  all->Advise(0, o1);
  all->Advise(0, o2);
  log.clear();
  ASSERT_EQ(all->Clear(), S_OK);
  // Removal goes observer by observer, each over the variables in name order. The releases follow
  // only when every removal is done, since a variable must still exist to be unregistered from; b
  // goes before a.
  EXPECT_EQ(log, (Log{"remove a o1", "remove b o1", "remove a o2", "remove b o2", "release b",
                      "release a"}));
  EXPECT_TRUE(NamesOf(all).empty());
}

TEST(CalcVariableCollection, EnumeratorsWithoutAnOutArgumentLeaveNothing) {
  Log log;
  auto all = NewCollection();
  all->Add(0, MakeVariable("k", &log));
  // A null out argument is accepted with S_OK. An enumerator created here and not freed could keep
  // k alive, and the release expected at the end would be absent.
  EXPECT_EQ(all->EnumNames(0, nullptr), S_OK);
  EXPECT_EQ(all->EnumVariables(0, nullptr), S_OK);
  CComPtr<IEnumIAutoZELString> names;
  ASSERT_EQ(all->EnumNames(0, &names.p), S_OK);
  IAutoZELString *name = nullptr;
  ULONG got = 0;
  ASSERT_EQ(names->Next(1, &name, &got), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(static_cast<IZELString *>(name)).ToUtf8(), "k");
  // Next hands out a counted string in a raw pointer, so it is released by hand.
  name->Release();
  names.Release();
  all.Release();
  // With the enumerator and the collection gone, nothing may still hold the variable: exactly one
  // release is logged.
  EXPECT_EQ(log, (Log{"release k"}));
}

}  // namespace
