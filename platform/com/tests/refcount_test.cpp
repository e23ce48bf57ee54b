// The count base (thread forms and lifetimes), CComPtr's ownership moves and the exception
// boundary's mapping.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/com_error.h"
#include "platform/com/refcount.h"
#include "platform/com/unknown_impl.h"

namespace {

QV_DEFINE_IID(IRcFoo, "{6A1D0E10-2222-4A5B-9C00-000000000001}");
// IRcFoo and IRcBar derive from IUnknown separately, so a Probe has two IUnknown faces at
// different addresses over a single count.
struct IRcFoo : public IUnknown {
  STDMETHOD_(int, Foo)() PURE;
};
QV_DEFINE_IID(IRcBar, "{6A1D0E10-2222-4A5B-9C00-000000000002}");
struct IRcBar : public IUnknown {
  STDMETHOD_(int, Bar)() PURE;
};

// Counts its destructions in *ended.
template <class ThreadModel, class Lifetime>
class Probe : public qv::RefCounted<ThreadModel, Lifetime, IRcFoo, IRcBar> {
 public:
  // The counter belongs to the test and must outlive the probe, since the destructor writes to it.
  explicit Probe(int *ended) : ended_(ended) {}
  ~Probe() override { ++*ended_; }
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    return qv::QueryInterfaceList<IRcFoo, IRcBar>(this, riid, ppv);
  }
  STDMETHODIMP_(int) Foo() override { return 1; }
  STDMETHODIMP_(int) Bar() override { return 2; }

 private:
  int *ended_;
};

// Each typed test below runs once per thread model in the list, so the plain and the atomic count
// must give the same numbers.
template <class ThreadModel>
class RefCountedThreads : public ::testing::Test {};
using ThreadModels = ::testing::Types<CComSingleThreadModel, CComMultiThreadModelNoCS>;
TYPED_TEST_SUITE(RefCountedThreads, ThreadModels);

TYPED_TEST(RefCountedThreads, HeapFormCountsBothFacesAndDeletesAtZero) {
  int ended = 0;
  auto *p = new Probe<TypeParam, qv::DeleteAtZero<>>(&ended);
  EXPECT_EQ(p->RefCount(), 1u);  // the creator's reference
  // The count runs 1, 2, 3, 2, 1, 0 while the calls switch between faces. A separate count per
  // face would break the sequence at the second AddRef.
  IRcBar *bar = p;
  EXPECT_EQ(bar->AddRef(), 2u);
  EXPECT_EQ(static_cast<IRcFoo *>(p)->AddRef(), 3u);
  EXPECT_EQ(bar->Release(), 2u);
  EXPECT_EQ(p->Release(), 1u);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(bar->Release(), 0u);
  EXPECT_EQ(ended, 1);
}

TYPED_TEST(RefCountedThreads, ZeroStartIsTheFirstHoldersReference) {
  int ended = 0;
  // The template argument is the starting count. With 0 the creator holds nothing, so the first
  // AddRef returns 1 and its Release ends the object.
  auto *p = new Probe<TypeParam, qv::DeleteAtZero<0>>(&ended);
  EXPECT_EQ(p->AddRef(), 1u);
  EXPECT_EQ(p->Release(), 0u);
  EXPECT_EQ(ended, 1);
}

TYPED_TEST(RefCountedThreads, NeverDeleteOutlivesZero) {
  int ended = 0;
  {
    // The object lives on the stack, so a delete at zero would be an error. The inner scope lets
    // the test see the destructor run once, at the closing brace.
    Probe<TypeParam, qv::NeverDelete<>> immortal(&ended);
    EXPECT_EQ(immortal.Release(), 0u);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(immortal.AddRef(), 1u);  // still counted
    EXPECT_EQ(immortal.Release(), 0u);
  }
  EXPECT_EQ(ended, 1);  // its owner's scope ended it
}

TEST(RefCounted, FixedCountAnswersItsValuesAndIsNeverEnded) {
  int ended = 0;
  {
    // AddRef answers 2 and Release answers 1 however often they are called. Three AddRefs against
    // five Releases show that no real count lies behind the answers.
    Probe<CComSingleThreadModel, qv::FixedCount<2, 1>> owned(&ended);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(owned.AddRef(), 2u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(owned.Release(), 1u);
    EXPECT_EQ(ended, 0);
  }
  EXPECT_EQ(ended, 1);
}

class Committing;
class Committing
    : public qv::RefCounted<CComSingleThreadModel, qv::CallsLastRelease<Committing>, IRcFoo> {
 public:
  explicit Committing(std::vector<int> *log) : log_(log) {}
  ~Committing() override { log_->push_back(2); }
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    return qv::QueryInterfaceList<IRcFoo>(this, riid, ppv);
  }
  STDMETHODIMP_(int) Foo() override { return 1; }

 private:
  // LastRelease is private, and the friendship lets the lifetime policy call it.
  friend qv::CallsLastRelease<Committing>;
  // Runs when the count reaches zero, in place of a plain delete, so ending the object is its own
  // job. The 1 is logged before the delete and the destructor logs 2, which gives the order the
  // test checks. No member may be touched after the delete.
  void LastRelease() {
    log_->push_back(1);
    delete this;
  }
  std::vector<int> *log_;
};

TEST(RefCounted, LastReleaseRunsOnceBeforeTheEnd) {
  std::vector<int> log;
  auto *p = new Committing(&log);
  p->AddRef();
  p->Release();
  EXPECT_TRUE(log.empty());
  p->Release();
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

// A destructor that hands its object to a part that holds and lets go of it, as the
// framework's objects do while they unhook their parts.
class SelfHolding final : public qv::SharedObject<IRcFoo> {
 public:
  explicit SelfHolding(int *ended) : ended_(ended) {}
  ~SelfHolding() override {
    // The count is zero on entry, so this pair takes it to 1 and back to 0. A policy that deleted
    // at each return to zero would enter the destructor again.
    AddRef();
    Release();
    ++*ended_;
  }
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    return qv::QueryInterfaceList<IRcFoo>(this, riid, ppv);
  }
  STDMETHODIMP_(int) Foo() override { return 1; }

 private:
  int *ended_;
};

TEST(RefCounted, DeleteOnceIgnoresReferencesTheDestructorTakes) {
  int ended = 0;
  auto *p = new SelfHolding(&ended);
  EXPECT_EQ(p->RefCount(), 0u);  // the first holder's reference is the first AddRef
  p->AddRef();
  EXPECT_EQ(p->Release(), 0u);
  EXPECT_EQ(ended, 1);  // deleted once, not again from inside the destructor
}

TEST(ObjectCount, MemberCountHoldsEndsAndParks) {
  // The count is a member here and not a base, so Release is handed the owner it has to delete.
  struct Owner {
    explicit Owner(int *ended) : ended(ended) {}
    ~Owner() {
      count.AddRef();
      count.Release(this);
      ++*ended;
    }
    qv::ObjectCount<CComMultiThreadModelNoCS, qv::DeleteOnce<>> count;
    int *ended;
  };
  int ended = 0;
  auto *o = new Owner(&ended);
  // The count starts at 0: Hold makes it 1, AddRef 2, Unhold 1 and the final Release 0. Unhold is
  // given no owner, so it lowers the count without ending the object.
  o->count.Hold();  // while it is built
  EXPECT_EQ(o->count.AddRef(), 2u);
  o->count.Unhold();
  EXPECT_EQ(o->count.Count(), 1u);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(o->count.Release(o), 0u);
  EXPECT_EQ(ended, 1);

  // A destructor that runs without a release parks the count first.
  {
    // Without MarkDestroying, the AddRef and Release in the destructor would look like a last
    // release and delete an object that lives on the stack.
    Owner stack(&ended);
    stack.count.MarkDestroying();
  }
  EXPECT_EQ(ended, 2);
}

TEST(ObjectCount, AReleaseTooManyOfAnEmbeddedObjectStaysAtZero) {
  // Release needs an owner pointer, but this policy deletes nothing, so the address of any
  // variable will do.
  int owner = 0;
  qv::ObjectCount<CComSingleThreadModel, qv::NeverDeleteNorBelowZero<>> count;
  EXPECT_EQ(count.Release(&owner), 0u);
  EXPECT_EQ(count.Count(), 0u);
  EXPECT_EQ(count.AddRef(), 1u);  // not 0 after a wrapped count
  EXPECT_EQ(count.Release(&owner), 0u);
}

TEST(ObjectCount, TryAddRefTakesNoReferenceOnceTheLastIsGone) {
  struct Owner {
    qv::ObjectCount<CComMultiThreadModelNoCS, qv::NeverDelete<>> count;
  } o;
  // The count starts at 1, goes to 2 here, and the two Releases bring it to 0. From there
  // TryAddRef must fail and leave the count alone, since raising it would revive an object whose
  // last holder has gone.
  EXPECT_TRUE(o.count.TryAddRef());
  EXPECT_EQ(o.count.Count(), 2u);
  o.count.Release(&o);
  o.count.Release(&o);
  EXPECT_FALSE(o.count.TryAddRef());
  EXPECT_EQ(o.count.Count(), 0u);
}

TEST(AggregatableCount, TheOuterCountsWhileThereIsOneAndTheInnerCountsItself) {
  int ended = 0, outerEnded = 0;
  struct Part {
    explicit Part(int *ended) : ended(ended) {}
    ~Part() { ++*ended; }
    // Holds the part's own count and, once set, the outer object. AddRef and Release go to the
    // outer, while Own reaches the part's own count directly.
    qv::AggregatableCount<CComSingleThreadModel, qv::DeleteAtZero<>> count;
    int *ended;
  };
  auto *outer = new Probe<CComSingleThreadModel, qv::DeleteAtZero<>>(&outerEnded);
  auto *part = new Part(&ended);
  // The cast picks one of the probe's two IUnknown faces. SetOuter takes no reference: the outer's
  // count is still 1 here, so the AddRef below returns 2. A counted outer would form a cycle with
  // the part it owns.
  part->count.SetOuter(static_cast<IRcFoo *>(outer));
  EXPECT_EQ(part->count.Outer(), static_cast<IRcFoo *>(outer));
  EXPECT_EQ(part->count.AddRef(), 2u);  // the outer's count
  EXPECT_EQ(outer->RefCount(), 2u);
  EXPECT_EQ(part->count.Release(part), 1u);
  // The forwarded pair left the part's own count at its starting 1.
  EXPECT_EQ(part->count.Own().Count(), 1u);
  // The outer's reference on the inner unknown ends the part.
  EXPECT_EQ(part->count.Own().Release(part), 0u);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(outer->Release(), 0u);
  EXPECT_EQ(outerEnded, 1);
}

TEST(RefCounted, AtomicFormBalancesAcrossThreads) {
  int ended = 0;
  // The creator's reference is held until the threads have joined, so the count cannot fall to
  // zero during the loops. The threads make 200000 balanced pairs; one lost update would leave a
  // final count other than 1, or end the object early.
  auto *p = new Probe<CComMultiThreadModelNoCS, qv::DeleteAtZero<>>(&ended);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([p] {
      for (int i = 0; i < 50000; ++i) {
        p->AddRef();
        static_cast<IRcBar *>(p)->Release();
      }
    });
  // Joining first makes the reads of the count and of ended below free of races.
  for (auto &t : threads) t.join();
  EXPECT_EQ(p->RefCount(), 1u);
  EXPECT_EQ(ended, 0);
  p->Release();
  EXPECT_EQ(ended, 1);
}

// A base with constructor arguments: RefCounted inherits its constructors.
class Named : public IRcFoo {
 public:
  explicit Named(int n) : n_(n) {}
  STDMETHODIMP_(int) Foo() override { return n_; }

 private:
  int n_;
};
class CountedNamed final : public qv::HeapObject<Named> {
 public:
  // RefCounted is the base template's own name, visible inside the derived class. Named has no
  // default constructor, so this compiles only if the count base passes n on to it.
  explicit CountedNamed(int n) : RefCounted(n) {}
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    return qv::QueryInterfaceList<IRcFoo>(this, riid, ppv);
  }
};

TEST(RefCounted, InheritsTheConstructorsOfItsBases) {
  auto *p = new CountedNamed(7);
  EXPECT_EQ(p->Foo(), 7);
  EXPECT_EQ(p->Release(), 0u);
}

// ---- CComPtr: who holds which reference

using Counted = Probe<CComMultiThreadModelNoCS, qv::DeleteAtZero<>>;

// Attach and Detach move a reference without changing the count, so it stays at 1 through the
// first block, and the single release comes from p's destructor.
TEST(ComPtr, AdoptDetachAndOutParameter) {
  int ended = 0;
  auto *raw = new Counted(&ended);  // count 1: ours
  {
    CComPtr<IRcFoo> p;
    p.Attach(raw);  // adopted, not counted again
    EXPECT_EQ(raw->RefCount(), 1u);
    IRcFoo *out = p.Detach();  // handed out with the reference
    EXPECT_EQ(out, static_cast<IRcFoo *>(raw));
    EXPECT_FALSE(p);
    EXPECT_EQ(raw->RefCount(), 1u);
    p.Attach(out);
  }
  EXPECT_EQ(ended, 1);  // the adopted reference went with p

  auto *first = new Counted(&ended);
  auto *second = new Counted(&ended);
  CComPtr<IRcFoo> held;
  held.Attach(first);
  // The out address gives up what the pointer held; the callee's reference is kept.
  IRcFoo **slot = &held;
  // Taking the address released first, which was its last reference, so ended goes from 1 to 2
  // before anything is stored in the slot.
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(*slot, nullptr);
  *slot = second;
  // Writing through the slot counts nothing: held now owns the creator's reference on second, and
  // the Release below ends it.
  EXPECT_EQ(second->RefCount(), 1u);
  held.Release();
  EXPECT_EQ(ended, 3);
}

TEST(ComPtr, CopiesCountAndMovesDoNot) {
  int ended = 0;
  auto *raw = new Counted(&ended);
  CComPtr<IRcFoo> a;
  a.Attach(raw);
  CComPtr<IRcFoo> b(a);
  EXPECT_EQ(raw->RefCount(), 2u);
  CComPtr<IRcFoo> c(std::move(b));
  EXPECT_FALSE(b);
  EXPECT_EQ(raw->RefCount(), 2u);
  b = c;
  EXPECT_EQ(raw->RefCount(), 3u);
  // An assignment that released c's pointer before taking the new one would lose a reference here
  // and show 2 instead of 3.
  auto &alias = c;
  c = std::move(alias);  // a self-move keeps the reference
  EXPECT_EQ(raw->RefCount(), 3u);
  auto *second = new Counted(&ended);
  // raw had three holders, a, b and c. Attach drops c's, leaving 2, and the move into a drops a's,
  // leaving b alone. second stays at 1 throughout, because both steps move its reference.
  c.Attach(second);  // the reference c held is released
  EXPECT_EQ(raw->RefCount(), 2u);
  a = std::move(c);  // a's reference released, c's moved over
  EXPECT_EQ(raw->RefCount(), 1u);
  EXPECT_EQ(second->RefCount(), 1u);
  EXPECT_EQ(a.p, static_cast<IRcFoo *>(second));
  b = nullptr;
  EXPECT_EQ(ended, 1);
  a = nullptr;
  EXPECT_EQ(ended, 2);
}

// ---- The boundary

class CodedError : public qv::ComException {  // as XZEL: a component's own exception
 public:
  explicit CodedError(HRESULT code) : code_(code) {}
  // The boundary reads this code from the exception. It may be a success code, a case the table
  // below covers.
  HRESULT GetCode() const noexcept override { return code_; }

 private:
  HRESULT code_;
};

TEST(ComBoundary, MapsEachKindOfExceptionOneWay) {
  struct Case {
    const char *what;
    std::function<HRESULT()> body;
    // Returned when the exception carries no usable failure code, or when codes is Replaced.
    HRESULT fallback;
    qv::ExceptionCodes codes;
    HRESULT expected;
  };
  // The top bit is set, so this is a failure code. The literal is unsigned, hence the cast to the
  // signed HRESULT.
  const HRESULT kOwn = static_cast<HRESULT>(0xA0048203);
  const auto K = qv::ExceptionCodes::Kept;
  const auto R = qv::ExceptionCodes::Replaced;
  // With Kept, a coded failure passes through, bad_alloc becomes E_OUTOFMEMORY and other
  // exceptions give the fallback. A thrown success code such as 3 or S_OK also gives the fallback,
  // because a throw must not reach the caller as success. With Replaced, each exception gives the
  // fallback, even a coded one. A body that returns normally keeps its result in both modes,
  // S_FALSE included.
  const Case cases[] = {
      {"no exception", [] { return S_FALSE; }, E_FAIL, K, S_FALSE},
      {"coded failure", [&]() -> HRESULT { throw CodedError(kOwn); }, E_FAIL, K, kOwn},
      {"coded success", []() -> HRESULT { throw CodedError(3); }, E_FAIL, K, E_FAIL},
      {"coded zero", []() -> HRESULT { throw CodedError(S_OK); }, STG_E_MEDIUMFULL, K,
       STG_E_MEDIUMFULL},
      {"ATL exception", []() -> HRESULT { AtlThrow(E_INVALIDARG); }, E_FAIL, K, E_INVALIDARG},
      {"bad_alloc", []() -> HRESULT { throw std::bad_alloc(); }, STG_E_MEDIUMFULL, K,
       E_OUTOFMEMORY},
      {"std exception", []() -> HRESULT { throw std::runtime_error("x"); }, E_FAIL, K, E_FAIL},
      {"anything", []() -> HRESULT { throw 5; }, E_FAIL, K, E_FAIL},
      {"contract code", []() -> HRESULT { throw std::logic_error("x"); }, STG_E_INSUFFICIENTMEMORY,
       K, STG_E_INSUFFICIENTMEMORY},
      {"replaced coded", [&]() -> HRESULT { throw CodedError(kOwn); }, E_FAIL, R, E_FAIL},
      {"replaced bad_alloc", []() -> HRESULT { throw std::bad_alloc(); }, STG_E_INSUFFICIENTMEMORY,
       R, STG_E_INSUFFICIENTMEMORY},
      {"replaced, no exception", [] { return S_OK; }, E_FAIL, R, S_OK},
  };
  for (const Case &c : cases)
    EXPECT_EQ(qv::ComBoundary(c.body, c.fallback, c.codes), c.expected) << c.what;
  EXPECT_EQ(qv::kComBoundaryFallback, E_FAIL);
  // With one argument the fallback is kComBoundaryFallback.
  EXPECT_EQ(qv::ComBoundary([]() -> HRESULT { throw 1; }), qv::kComBoundaryFallback);
}

TEST(ComBoundary, CurrentExceptionCodeInsideACatch) {
  try {
    throw CodedError(E_ACCESSDENIED);
  } catch (...) {
    // Read inside the handler, where there is a current exception to examine.
    EXPECT_EQ(qv::CurrentExceptionCode(), E_ACCESSDENIED);
  }
}

}  // namespace
