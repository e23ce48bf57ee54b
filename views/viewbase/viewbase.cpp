/*
 * Implements the window base of the document views: the enablers for copy, print and preview, the
 * printer setup message, and the size grip. The tables at the end route commands, messages and hit
 * tests to the handlers. The view name and the document data are read once, in the constructor,
 * while the application and the printer are looked up through the document on every call, so a
 * change there is seen at the next query.
 */
#include "views/viewbase/viewbase.h"

#include "data/settings/displayinterfaces.h"
#include "framework/application.h"
#include "framework/classobject.h"
#include "framework/vekids.h"
#include "platform/com/oleauto.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdidefs.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/windows/windowev.h"
#include "platform/win/metrics.h"

namespace {

// The name of the view class, copied out of its automation string.
ZEL::String ViewClassName(IViewClass *viewClass) {
  BSTR name = nullptr;
  if (!viewClass || FAILED(viewClass->GetInternalName(&name)) || !name) return ZEL::String();
  // The text has to be copied before the automation string is freed.
  ZEL::String text(name);
  ::SysFreeString(name);
  return text;
}

}  // namespace

// The enabler must not be null; the handlers check it before they call this. The text's interface
// is counted, so it is released after the call.
HRESULT viewbase::SetEnablerText(IVEKCommandEnabler *enabler, const ZEL::String &text) {
  IZELString *face = nullptr;
  text.GetInterface(&face);
  HRESULT hr = enabler->SetText(face);
  if (face) face->Release();
  return hr;
}

ViewBase::ViewBase(owl::TWindow *parent, IViewClass *viewClass, IDocView *docView,
                   IDocument *document, owl::TModule *module)
    : owl::TWindow(parent, u"", module),
      m_module(module),
      m_document(document),
      m_viewClass(viewClass),
      m_docView(docView),
      m_viewName(ViewClassName(viewClass)) {
  // Borrowed: the document keeps its data object for as long as the view lives.
  if (m_document) {
    IUnknown *data = nullptr;
    if (SUCCEEDED(m_document->QueryInterface(viewbase::kDocumentDataIid,
                                             reinterpret_cast<void **>(&data))) &&
        data) {
      // The query's reference is given back at once, so this pointer does not keep the data object
      // alive.
      m_documentData = data;
      data->Release();
    }
  }
}

ViewBase::~ViewBase() = default;

// Returns a borrowed pointer: the reference is released here, so callers must not release it and
// may rely on it only while the document keeps the class. Application and GetPrinter follow the
// same rule.
IDocumentClass *ViewBase::GetDocumentClass() const {
  IDocumentClass *documentClass = nullptr;
  if (!m_document || FAILED(m_document->GetDocumentClass(&documentClass)) || !documentClass)
    return nullptr;
  documentClass->Release();
  return documentClass;
}

IVEKApplication *ViewBase::Application() const {
  IVEKApplication *application = nullptr;
  if (!m_document || FAILED(m_document->GetApplication(&application)) || !application)
    return nullptr;
  application->Release();
  return application;
}

IVEKPrinter *ViewBase::GetPrinter() const {
  IVEKApplication *application = Application();
  IVEKPrinter *printer = nullptr;
  if (!application || FAILED(application->GetPrinter(&printer)) || !printer) return nullptr;
  printer->Release();
  return printer;
}

bool ViewBase::CanPrint() {
  IVEKPrinter *printer = GetPrinter();
  VARIANT_BOOL available = VARIANT_FALSE;
  // Anything but VARIANT_FALSE counts as available, so the test does not depend on the exact value
  // used for true.
  return printer && SUCCEEDED(printer->CanPrint(&available)) && available != VARIANT_FALSE;
}

ZEL::String ViewBase::LocalisedPrintText(const ZEL::String &text, WORD language) {
  static const ZEL::String kPrint(u"&Print");
  static const ZEL::String kImprimir(u"&Imprimir");
  constexpr WORD kSpanish = 10;
  // Only the low byte is compared, so regional variants match: 0x0C0A & 0xFF is 10, whereas 0x0A0B
  // gives 11.
  if ((language & 0xFF) != kSpanish) return text;
  const std::u16string_view whole(text.c_str() ? text.c_str() : u"");
  const std::u16string_view prefix(kPrint.c_str());
  // A text shorter than the prefix yields a shorter piece, which compares unequal, so "&Pri" and
  // "" come back as they are.
  if (whole.substr(0, prefix.size()) != prefix) return text;
  ZEL::String result(kImprimir);
  // What follows the prefix is kept: "&Print Zoom View..." becomes "&Imprimir" plus " Zoom
  // View...".
  const std::u16string rest(whole.substr(prefix.size()));
  result += rest.c_str();
  return result;
}

HRESULT ViewBase::CeCopy(IVEKCommandEnabler *enabler) {
  if (!enabler) return E_POINTER;
  viewbase::SetEnablerText(enabler, GetCopyCommandText());
  // The result of setting the text is dropped; the caller gets the result of setting the state.
  return enabler->Enable(CanCopy() ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT ViewBase::CePrint(IVEKCommandEnabler *enabler) {
  if (!enabler) return E_POINTER;
  // Language 0 stands for unknown and leaves the print text untranslated.
  WORD language = 0;
  if (IVEKApplication *application = Application())
    if (FAILED(application->GetLanguageId(&language))) language = 0;
  viewbase::SetEnablerText(enabler, LocalisedPrintText(GetPrintCommandText(), language));
  return enabler->Enable(CanPrint() ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT ViewBase::CePrintPreview(IVEKCommandEnabler *enabler) {
  if (!enabler) return E_POINTER;
  return enabler->Enable(CanPrintPreview() ? VARIANT_TRUE : VARIANT_FALSE);
}

int ViewBase::OnPrinterSetupMessage() {
  if (IVEKPrinter *printer = GetPrinter()) printer->PageSetup();
  return 0;
}

owl::TRect ViewBase::SizeGripRect() const {
  // The larger of the two metrics makes the grip a square. With a side of 17 and a 200 x 100
  // client area it is (183, 83, 200, 100).
  const int side = std::max(::GetSystemMetrics(SM_CYVSCROLL), ::GetSystemMetrics(SM_CXHSCROLL));
  const owl::TRect client = GetClientRect();
  return owl::TRect(client.right - side, client.bottom - side, client.right, client.bottom);
}

bool ViewBase::FrameMaximised() const {
  const HWND parent = GetParentH();
  // The frame is the parent of the view's parent window; if either is missing, the view counts as
  // not maximised.
  const HWND frame = parent ? ::GetParent(parent) : nullptr;
  return frame && ::IsZoomed(frame);
}

void ViewBase::Paint(owl::TDC &dc, bool erase, owl::TRect &rect) {
  if (m_showSizeGrip) {
    // A maximised frame cannot be sized by its corner, so the square is filled with the plain face
    // colour, covering a grip drawn earlier.
    owl::TRect grip = SizeGripRect();
    if (FrameMaximised())
      ::FillRect(dc, &grip, ::GetSysColorBrush(COLOR_BTNFACE));
    else
      ::DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
  owl::TWindow::Paint(dc, erase, rect);
}

owl::uint ViewBase::EvNCHitTest(const owl::TPoint &screen) {
  // Painting the grip and answering for it have separate flags, so a view can show one without the
  // other.
  if (m_sizeGripHitTest && !FrameMaximised()) {
    // The point arrives in screen coordinates and the grip is in client ones. Right and bottom
    // edges are exclusive, as in the painted rectangle.
    owl::TPoint client = screen;
    ScreenToClient(client);
    const owl::TRect grip = SizeGripRect();
    if (client.x >= grip.left && client.x < grip.right && client.y >= grip.top &&
        client.y < grip.bottom)
      return owl::uint(HTBOTTOMRIGHT);
  }
  return owl::TWindow::EvNCHitTest(screen);
}

// The enablers and the setup message are reached through these rows, so a new handler needs a row
// here. WM_NCHITTEST takes another way, through the window response table below.
VEK_BEGIN_EVENT_TABLE(ViewBase, VEKCppEventHandler)
VEKEnableRow<&ViewBase::CeCopy>(VEKConstId<VEKIds::CmdCopyData>),
    VEKEnableRow<&ViewBase::CePrint>(VEKConstId<VEKIds::CmdPrint>),
    VEKEnableRow<&ViewBase::CePrintPreview>(VEKConstId<VEKIds::CmdPrintPreview>),
    VEKMessageRow<&ViewBase::OnPrinterSetupMessage>(VEKConstId<VEKIds::PageSetupMsg>, 0xFFFF),
    VEK_END_EVENT_TABLE(ViewBase, VEKCppEventHandler)

        DEFINE_RESPONSE_TABLE1(ViewBase, owl::TWindow) EV_WM_NCHITTEST,
    END_RESPONSE_TABLE;
