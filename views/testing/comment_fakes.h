// Comment doubles of the drawing tests: a comment that notes the requests it is drawn with,
// and a comment source that hands over a fixed list of comments and events.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "data/comments/comment.h"
#include "views/drawing/commentsoverlay.h"

namespace commenttest {

struct Seen {
  int id;
  CommentDrawRequest request;
};

// A comment that notes the requests it is drawn with; its label ends 20 pixels right of x and
// a staggered label sits one row of 12 pixels lower.
class RecordingComment : public EventCommentBase {
 public:
  RecordingComment(int id, INT32 channel, LONG block, LONG tick, DWORD flags,
                   std::vector<Seen> *seen)
      : EventCommentBase(ZEL::String(), channel, (ULONGLONG(DWORD(tick)) << 32) | DWORD(block), 0,
                         flags, 0),
        m_id(id),
        m_seen(seen) {}
  STDMETHODIMP Draw(HDC, HDC, const CommentDrawRequest *request, CommentDrawResult *result,
                    void *) override {
    m_seen->push_back({m_id, *request});
    EXPECT_EQ(result->size, 12u);
    result->labelRow = request->labelRow + (request->flags & TrevoDraw::kRequestStaggered ? 12 : 0);
    result->labelRight = request->x + 20;
    return S_OK;
  }
  STDMETHODIMP GetFlags(DWORD *flags) override {
    *flags = m_flags;
    return S_OK;
  }
  STDMETHODIMP CloneInto(IAllChan *, INT32, ITrevoComment **) override { return E_NOTIMPL; }
  STDMETHODIMP GetEventClass(DWORD *c) override {
    *c = 0;
    return S_OK;
  }
  STDMETHODIMP GetEventInfo(DWORD *, COLORREF *, DWORD *) override { return S_OK; }

 private:
  int m_id;
  std::vector<Seen> *m_seen;
};

// Comments and events handed over as they are: the seam the merged walk fills.
class ListSource : public TrevoDraw::CommentSource {
 public:
  void Begin(ULONGLONG, ULONGLONG, LONG, DWORD flags) override { beganWith = flags; }
  bool NextComment(CComPtr<ITrevoComment> &c, ULONGLONG &p) override {
    if (nextComment >= comments.size()) return false;
    c = comments[nextComment].first;
    p = comments[nextComment++].second;
    return true;
  }
  bool NextEvent(TrevoDraw::EventMark &m) override {
    if (nextEvent >= events.size()) return false;
    m = events[nextEvent++];
    return true;
  }
  std::vector<std::pair<CComPtr<ITrevoComment>, ULONGLONG>> comments;
  std::vector<TrevoDraw::EventMark> events;
  size_t nextComment = 0, nextEvent = 0;
  DWORD beganWith = 0;
};

}  // namespace commenttest
