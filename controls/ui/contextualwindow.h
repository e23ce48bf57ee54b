// A tool window that tells which document it belongs to: it answers the registered message
// "VEKGetWindowContext" with its context, so that the application context can show one
// document's tool windows and hide the others.
#pragma once

#include "platform/owl/windows/window.h"

namespace owl {
class TDocument;
}

// The registered message a tool window is asked with; registered once.
UINT VEKGetWindowContextMessage();

class ContextualWindow : public virtual owl::TWindow {
 public:
  explicit ContextualWindow(owl::TDocument *context = nullptr) : Context(context) {}
  virtual owl::TDocument *GetContext() { return Context; }
  void SetContext(owl::TDocument *context) { Context = context; }
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

 private:
  owl::TDocument *Context;
};
