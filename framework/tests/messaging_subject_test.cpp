// Subjects and observers through the observer registry.
#include "framework/messaging/subject.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/testing/observerstubs.h"

namespace {

using fwtest::Subject;

// Records (name, event) of each call into a shared log; may detach another observer.
class Observer final : public fwtest::ObserverStub {
 public:
  // The log is held by reference, so several observers write into one string and its letters show
  // the order of the calls across them.
  Observer(char name, std::string &log) : name(name), log(log) {}
  STDMETHODIMP OnObserverEvent(ISubject *subject, DWORD eventId, void *) override {
    log += name;
    if (eventId == VEKEVENT_SUBJECT_DESTROYED) log += '!';
    // This runs inside the subject's notification, so the subject's list of observers changes
    // while it is being walked.
    if (detach) subject->Detach(detach);
    return S_OK;
  }
  char name;
  std::string &log;
  // Not owned. While it is set, each event received repeats the Detach, so a test clears it before
  // notifying again.
  IObserver *detach = nullptr;
};

class Subjects : public fwtest::FrameworkTest {};

TEST_F(Subjects, ObserversAreCalledInAttachmentOrder) {
  std::string log;
  Observer a('a', log), b('b', log), c('c', log);
  Subject s;
  s.Attach(&b);
  s.Attach(&c);
  // This observer asks for event 7 alone, while the two attached above hear every event: 7 gives
  // "bca" and 8 gives "bc".
  s.AttachForEvent(&a, 7, 0);
  EXPECT_EQ(s.Notify(7, nullptr), S_OK);
  EXPECT_EQ(log, "bca");
  log.clear();
  EXPECT_EQ(s.Notify(8, nullptr), S_OK);
  EXPECT_EQ(log, "bc");
}

TEST_F(Subjects, AnObserverDetachedDuringANotificationIsNotCalledAfterIt) {
  std::string log;
  Observer a('a', log), b('b', log), c('c', log);
  Subject s;
  s.Attach(&a);
  s.Attach(&b);
  s.Attach(&c);
  // The first observer removes the second, which is still waiting for its turn, so the log has to
  // go from a straight to c.
  a.detach = &b;
  s.Notify(1, nullptr);
  EXPECT_EQ(log, "ac");
  log.clear();
  a.detach = nullptr;
  s.Notify(1, nullptr);
  EXPECT_EQ(log, "ac");  // still detached; the others still hear
}

TEST_F(Subjects, NotifyingAnUnobservedSubjectCallsNobody) {
  Subject s;
  EXPECT_EQ(s.Notify(3, nullptr), S_FALSE);  // the registry's answer
}

TEST_F(Subjects, ADestroyedSubjectTellsTheRegistryOnce) {
  std::string log;
  Observer a('a', log), b('b', log);
  Subject other;
  // A second subject with its own observer shows that the end of one subject leaves the
  // attachments of another in place.
  other.Attach(&b);
  {
    Subject s;
    // The subject ends with this block, before the observer and the log declared outside it, so
    // both are still alive when the destruction event reaches them.
    s.Attach(&a);
  }
  // One "a!" means one destruction event. The observer b is attached only to the other subject and
  // hears nothing.
  EXPECT_EQ(log, "a!");
  log.clear();
  other.Notify(2, nullptr);
  EXPECT_EQ(log, "b");
}

}  // namespace
