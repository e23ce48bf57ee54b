// The main frame's face towards the documents' side bars, as the document asks it through
// the host (Trevo::Host::MainWindowFace).
#pragma once

struct IDocument;
namespace ZEL {
class QuorvaneSideBar;
}

// The main frame's face towards the documents' side bars.
class ITrevoMainWindow {
 public:
  virtual void SetSideBar(ZEL::QuorvaneSideBar *sideBar, IDocument *document) = 0;
  virtual void LayoutSideBar() = 0;
  virtual void RemoveSideBar(IDocument *document) = 0;
  virtual bool ShowSideBar(bool show, IDocument *document) = 0;

 protected:
  ~ITrevoMainWindow() = default;
};
