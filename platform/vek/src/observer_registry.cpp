/*
 * Keeps, for each subject, the observers attached to it and an optional parent subject, and
 * carries events from a subject up to the observers of its ancestors. One mutex guards the whole
 * map, but observers are called only after it is released, from a list of shared attachments
 * gathered under it. The alive flag joins the two halves: removing an attachment clears it, so a
 * notification already under way skips that observer. Subjects and observers are plain pointers
 * without a reference, so their owners must detach them or report their end.
 */
#include <algorithm>

#include "platform/vek/src/services_internal.h"

namespace vek {

// Bounds the walk up the parent links; a link that would close a cycle is refused anyway.
constexpr int kMaxSubjectDepth = 1024;

STDMETHODIMP ObserverRegistry::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKObserverRegistry>(this, iid, out);
}

HRESULT ObserverRegistry::AttachImpl(ISubject *subject, IObserver *observer, bool all,
                                     DWORD eventId, DWORD flags) {
  if (!subject || !observer) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    std::lock_guard lock(mutex_);
    auto &list = subjects_[subject].attachments;
    for (auto &a : list) {
      if (a->observer != observer) continue;
      // An observer has one attachment per subject, and attaching again widens it. With ids {5},
      // asking for 5 again gives S_FALSE, 6 makes {5, 6}, and Attach turns it into all, after
      // which single events add nothing.
      if (a->all) return S_FALSE;
      if (all) {
        a->all = true;
        a->ids.clear();
        return S_OK;
      }
      return a->ids.insert(eventId).second ? S_OK : S_FALSE;
    }
    auto a = std::make_shared<Attachment>();
    a->observer = observer;
    a->all = all;
    a->flags = flags;
    if (!all) a->ids.insert(eventId);
    list.push_back(std::move(a));
    return S_OK;
  });
}

STDMETHODIMP ObserverRegistry::Attach(ISubject *subject, IObserver *observer) {
  return AttachImpl(subject, observer, true, 0, 0);
}

STDMETHODIMP ObserverRegistry::AttachForEvent(ISubject *subject, IObserver *observer, DWORD eventId,
                                              DWORD flags) {
  return AttachImpl(subject, observer, false, eventId, flags);
}

// The caller holds mutex_. An entry goes only when it has no attachments, no parent and no
// children. As this erases from subjects_, callers must finish any loop over the map first.
void ObserverRegistry::DropIfEmpty(ISubject *subject) {
  auto it = subjects_.find(subject);
  if (it == subjects_.end() || !it->second.attachments.empty() || it->second.parent) return;
  for (auto &[s, e] : subjects_)
    if (e.parent == subject) return;  // still a parent of others
  subjects_.erase(it);
}

STDMETHODIMP ObserverRegistry::Detach(ISubject *subject, IObserver *observer) {
  if (!subject || !observer) return E_POINTER;
  std::lock_guard lock(mutex_);
  auto it = subjects_.find(subject);
  if (it == subjects_.end()) return S_FALSE;
  auto &list = it->second.attachments;
  auto a = std::find_if(list.begin(), list.end(), [&](auto &x) { return x->observer == observer; });
  if (a == list.end()) return S_FALSE;
  (*a)->alive = false;
  // A notification that has already copied this attachment still shares it; the cleared flag is
  // what stops its call.
  list.erase(a);
  DropIfEmpty(subject);
  return S_OK;
}

STDMETHODIMP ObserverRegistry::Notify(ISubject *subject, DWORD eventId, void *args) {
  return NotifyEx(subject, eventId, args, 0);
}

STDMETHODIMP ObserverRegistry::NotifyEx(ISubject *subject, DWORD eventId, void *args, DWORD flags) {
  if (!subject) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    // Sharing the attachments lets observers attach, detach or notify again from inside their
    // callback. One attached meanwhile is not in this list and hears only later events.
    std::vector<std::shared_ptr<Attachment>> calls;
    {
      std::lock_guard lock(mutex_);
      ISubject *s = subject;
      for (int depth = 0; s && depth < kMaxSubjectDepth; ++depth) {
        auto it = subjects_.find(s);
        if (it == subjects_.end()) break;
        for (auto &a : it->second.attachments)
          if (a->all || a->ids.count(eventId)) calls.push_back(a);
        if (flags & VEKNOTIFY_NOPARENTS) break;
        s = it->second.parent;
      }
    }
    bool called = false;
    for (auto &a : calls) {
      if (!a->alive) continue;  // detached or gone during this notification
      called = true;
      // Observers of an ancestor are given the subject that was notified, not the ancestor they
      // attached to.
      a->observer->OnObserverEvent(subject, eventId, args);
    }
    return called ? S_OK : S_FALSE;
  });
}

STDMETHODIMP ObserverRegistry::SubjectDestroyed(ISubject *subject) {
  if (!subject) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    std::vector<std::shared_ptr<Attachment>> told;
    {
      std::lock_guard lock(mutex_);
      auto it = subjects_.find(subject);
      if (it == subjects_.end()) return S_FALSE;
      // The list is taken out with its flags still set, so an observer that ends during the calls
      // below must be marked by other means than a search of the map.
      told = std::move(it->second.attachments);
      ISubject *parent = it->second.parent;
      subjects_.erase(it);
      std::vector<ISubject *> orphans;
      for (auto &[s, e] : subjects_)
        if (e.parent == subject) {
          e.parent = nullptr;
          orphans.push_back(s);
        }
      for (ISubject *s : orphans) DropIfEmpty(s);
      // This has to follow the erase: while the destroyed subject's entry existed, it counted as a
      // child and would have kept the parent's entry.
      if (parent) DropIfEmpty(parent);
    }
    // Each observer still attached hears the subject's end once; then the attachment ends.
    for (auto &a : told) {
      if (!a->alive) continue;
      a->alive = false;
      a->observer->OnObserverEvent(subject, VEKEVENT_SUBJECT_DESTROYED, nullptr);
    }
    return S_OK;
  });
}

STDMETHODIMP ObserverRegistry::ObserverDestroyed(IObserver *observer) {
  if (!observer) return E_POINTER;
  std::lock_guard lock(mutex_);
  bool found = false;
  std::vector<ISubject *> emptied;
  for (auto &[s, e] : subjects_) {
    auto &list = e.attachments;
    for (auto it = list.begin(); it != list.end();) {
      if ((*it)->observer == observer) {
        (*it)->alive = false;
        it = list.erase(it);
        found = true;
      } else {
        ++it;
      }
    }
    if (list.empty()) emptied.push_back(s);
  }
  for (ISubject *s : emptied) DropIfEmpty(s);
  return found ? S_OK : S_FALSE;
}

STDMETHODIMP ObserverRegistry::LinkSubject(ISubject *subject, ISubject *parent) {
  if (!subject) return E_POINTER;
  if (!parent) return UnlinkSubject(subject);
  return qv::ComBoundary([&]() -> HRESULT {
    std::lock_guard lock(mutex_);
    ISubject *s = parent;
    for (int depth = 0; s; ++depth) {
      // Walking up from the new parent must not meet the subject. If B's parent is A, linking A
      // under B goes B, A and is refused; linking a subject to itself fails at the first step.
      if (s == subject || depth >= kMaxSubjectDepth) return E_INVALIDARG;
      auto it = subjects_.find(s);
      s = it == subjects_.end() ? nullptr : it->second.parent;
    }
    // Gives the parent an entry even without observers. SubjectDestroyed returns early for a
    // subject without one, and its children would then keep a link to a dead parent.
    subjects_[parent];
    ISubject *old = std::exchange(subjects_[subject].parent, parent);
    if (old && old != parent) DropIfEmpty(old);
    return S_OK;
  });
}

STDMETHODIMP ObserverRegistry::UnlinkSubject(ISubject *subject) {
  if (!subject) return E_POINTER;
  std::lock_guard lock(mutex_);
  auto it = subjects_.find(subject);
  if (it == subjects_.end() || !it->second.parent) return S_FALSE;
  ISubject *old = std::exchange(it->second.parent, nullptr);
  DropIfEmpty(subject);
  DropIfEmpty(old);
  return S_OK;
}

// Ends all attachments without sending the destroyed event; notifications already running skip
// them through the flag.
void ObserverRegistry::Clear() {
  std::lock_guard lock(mutex_);
  for (auto &[s, e] : subjects_)
    for (auto &a : e.attachments) a->alive = false;
  subjects_.clear();
}

}  // namespace vek
