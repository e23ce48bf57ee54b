// Event comments of a recording data object: standard event comments added and removed in
// bulk. Comments added inside an update (BeginEventComments ... EndEventComments, nested) are
// held and added 32000 at a time, in one insertion and one notification.
//
// The three hooks are empty here; a data object that wants to hear of the changes overrides
// them. GUI thread only.
#pragma once

#include <vector>

#include "data/comments/comment.h"
#include "data/recording/trevomemdata.h"

namespace Trevo {

class EventComments {
 public:
  static constexpr DWORD kBatch = 32000;
  static constexpr LONG kAnyChannel = -3;

  explicit EventComments(ZELData::TrevoMemData &data) : m_data(data) { m_held.reserve(kBatch); }
  virtual ~EventComments() = default;
  EventComments(const EventComments &) = delete;
  EventComments &operator=(const EventComments &) = delete;

  // The result of adding them; the hook hears of them unless that failed.
  HRESULT AddEventComments(DWORD count, ITrevoComment *const *comments);
  // Failures of the deletion (XZEL) reach the caller.
  HRESULT DeleteEventComments(LONG count, ITrevoComment *const *comments);
  HRESULT DeleteEventCommentsOfKind(LONG kind);
  HRESULT DeleteChannelEventComments(LONG channel, LONG kind);
  // The event comments of kind (and channel, unless kAnyChannel) in the records
  // [first, limit): under the data lock, each logged one logged as deleted, the highest
  // comment number recomputed, the observers told once.
  HRESULT DeleteEventCommentsInRange(LONG first, LONG limit, LONG channel, LONG kind);
  HRESULT BeginEventComments(LONG value);
  // S_OK when the outermost update ended, S_FALSE while still nested (or without a begin).
  HRESULT EndEventComments(LONG value);
  // S_OK for a comment held inside an update; the result of the addition otherwise (and when
  // the held comments reach 32000).
  HRESULT AddEventComment(LONG channel, ULONGLONG dataPosition, LONG kind, DWORD flags,
                          LONG eventValue, IZELString *text);

  LONG Nesting() const { return m_nesting; }
  size_t HeldCount() const { return m_held.size(); }

 protected:
  virtual void OnEventCommentsAdded(DWORD, ITrevoComment *const *) {}
  virtual void OnEventCommentsChanged() {}
  virtual void OnEventCommentBatch(LONG, LONG) {}

 private:
  HRESULT AddHeld();

  ZELData::TrevoMemData &m_data;
  std::vector<CComPtr<ITrevoComment>> m_held;
  LONG m_nesting = 0;
};

}  // namespace Trevo
