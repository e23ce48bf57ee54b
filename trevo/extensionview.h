// The views of registered view classes as the document sees them. A least form until the
// views are built; tests make views with a class id, an instance and a frame window.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "platform/owl/docview.h"
#include "trevo/appcontext.h"
#include "trevo/zorder.h"

class DTrevoDocument;

// A view of a registered view class: its class id, its instance (-1 without one), its frame
// window and its hidden flag.
class TrevoExtensionView : public owl::TView {
 public:
  // The hidden bit of the view's state flags.
  static constexpr DWORD kStateHidden = 0x8;

  TrevoExtensionView(owl::TDocument &doc, DWORD viewClass, LONG instance, HWND frame,
                     WORD subIndex = 1)
      : owl::TView(doc),
        m_viewClass(viewClass),
        m_instance(instance),
        m_frame(frame),
        m_subIndex(subIndex) {}
  LPCWSTR GetViewName() override { return u"TrevoExtensionView"; }

  DWORD ViewClassId() const { return m_viewClass; }
  LONG Instance() const { return m_instance; }
  HWND FrameWindow() const { return m_frame; }
  // The low 16 bits of the view's instance word (from 1).
  WORD SubIndex() const { return m_subIndex; }
  // Asks the view to close (its framework view's close).
  virtual void RequestClose() {}
  bool IsHidden() const { return m_hidden; }
  void SetHidden(bool hidden) { m_hidden = hidden; }
  // The saved-state query: whether the state flags say hidden.
  bool SavedHidden() const { return (m_stateFlags & kStateHidden) != 0; }
  void SetStateFlags(DWORD flags) { m_stateFlags = flags; }

 private:
  DWORD m_viewClass;
  LONG m_instance;
  HWND m_frame;
  WORD m_subIndex;
  bool m_hidden = false;
  DWORD m_stateFlags = 0;
};
