// The base of the views this program draws itself: an OWL window that is also a framework
// event handler and message sender. It keeps the view class's name, reaches the document and
// the framework printer, enables Copy, Print and Print Preview with the view's own texts,
// answers the printer-setup message and draws and hit-tests a size grip in the bottom-right
// corner.
//
// Threads: GUI thread only.
#pragma once

#include "framework/documents/documentinterfaces.h"
#include "framework/messaging/eventtable.h"
#include "framework/printinterfaces.h"

#include "platform/owl/windows/window.h"
#include "trevodoccore/autotrevodoc.h"
#include "utility/text/zelstring.h"

struct IVEKApplication;
struct IVEKCommandEnabler;

namespace viewbase {
// The document data's automation face, which a view's document must answer.
inline constexpr const GUID &kDocumentDataIid = IID_IAutoTrevoDoc;
// The commands and the message of the view base's event table.
// Gives a command's enabler its text.
HRESULT SetEnablerText(IVEKCommandEnabler *enabler, const ZEL::String &text);
}  // namespace viewbase

class ViewBase : public owl::TWindow, public VEKCppEventHandler {
 public:
  // Stores the arguments (none counted), reads the view class's name and the document's
  // data object (borrowed). Any of them may be null.
  ViewBase(owl::TWindow *parent, IViewClass *viewClass, IDocView *docView, IDocument *document,
           owl::TModule *module);
  ~ViewBase() override;

  // Window messages and framework messages by their arguments.
  using owl::TWindow::HandleMessage;
  using owl::TWindow::SendMessage;
  using VEKCppEventHandler::HandleMessage;
  using VEKMessageSender::SendMessage;

  // The Edit menu's copy text and the File menu's print text for this view.
  virtual ZEL::String GetCopyCommandText() = 0;
  virtual ZEL::String GetPrintCommandText() = 0;
  // Asks the framework printer whether a printer is available.
  virtual bool CanPrint();
  virtual bool CanCopy() { return true; }
  virtual bool CanPrintPreview() { return false; }

  // The document's class object and the framework printer, without references; null when
  // the document gives none.
  IDocumentClass *GetDocumentClass() const;
  IVEKPrinter *GetPrinter() const;

  // The view class's name; empty (never null) when the class gives none.
  const ZEL::String &GetViewName() const { return m_viewName; }
  IDocument *GetDocument() const { return m_document; }
  IViewClass *GetViewClass() const { return m_viewClass; }
  IDocView *GetDocView() const { return m_docView; }
  IUnknown *GetDocumentData() const { return m_documentData; }
  owl::TModule *GetViewModule() const { return m_module; }

  // The enablers and the printer-setup message (0: taken).
  HRESULT CeCopy(IVEKCommandEnabler *enabler);
  HRESULT CePrint(IVEKCommandEnabler *enabler);
  HRESULT CePrintPreview(IVEKCommandEnabler *enabler);
  int OnPrinterSetupMessage();

  // The print text as the menu shows it for the language: in Spanish (low byte 10) a text
  // that begins with "&Print" begins with "&Imprimir" instead.
  static ZEL::String LocalisedPrintText(const ZEL::String &text, WORD language);

  // The grip: the square at the bottom-right of the client area whose side is the larger of
  // the vertical scroll bar's width and the horizontal one's height.
  owl::TRect SizeGripRect() const;
  // Whether the frame holding the view (its parent's parent) is maximised.
  bool FrameMaximised() const;

  void ShowSizeGrip(bool show) { m_showSizeGrip = show; }
  void SetSizeGripHitTest(bool hitTest) { m_sizeGripHitTest = hitTest; }

  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  owl::uint EvNCHitTest(const owl::TPoint &screen) override;

 private:
  IVEKApplication *Application() const;

  owl::TModule *m_module;
  IDocument *m_document;
  IViewClass *m_viewClass;
  IDocView *m_docView;
  IUnknown *m_documentData = nullptr;
  bool m_showSizeGrip = true;
  bool m_sizeGripHitTest = true;
  ZEL::String m_viewName;

 protected:
  VEK_DECLARE_EVENT_TABLE();
  DECLARE_RESPONSE_TABLE(ViewBase);
};
