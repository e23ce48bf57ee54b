/*
 * Shows a document's data pad inside a framework view. The constructor asks the document for its
 * pad and, when there is one, makes a DataPadWindow as a child; from then on the view only keeps
 * that child as large as its own client area.
 */
#include "analysis/datapad/datapadview.h"

#include "analysis/datapad/datapad_res.h"
#include "analysis/datapad/datapadwindow.h"
#include "utility/text/resstring.h"

namespace datapad {

DataPadView::DataPadView(owl::TWindow *parent, IViewClass *viewClass, IDocView *docView,
                         IDocument *document, owl::TModule *module)
    : ViewBase(parent, viewClass, docView, document, module) {
  Attr.Style |= WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  CComPtr<IAutoTrevoDoc> doc;
  CComPtr<IUnknown> component;
  if (IUnknown *data = GetDocumentData())
    data->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&doc.p));
  if (doc && SUCCEEDED(doc->GetDataPad(&component.p)) && component) {
    CComPtr<IDataPad> face;
    component->QueryInterface(IID_IDataPad, reinterpret_cast<void **>(&face.p));
    // The window needs the DataPad class itself, not just the interface. A component that is some
    // other implementation gives null here, and the view then stays empty as if there were no pad.
    m_pad = dynamic_cast<DataPad *>(face.p);
  }
  if (m_pad) {
    m_window = new DataPadWindow(this, m_pad);
    m_window->Attr.Style |= WS_CHILD | WS_VISIBLE;
    m_window->EnableColumnSetup();
  }
}

DataPadView::~DataPadView() = default;

ZEL::String DataPadView::DefaultTitle() {
  static const ZEL::String name = viewbase::DefaultViewName(IDS_DATAPAD_TITLE, u"Data Pad");
  return name;
}

void DataPadView::SetupWindow() {
  ViewBase::SetupWindow();
  // Runs after the base class's set-up so that the client area and the child's handle can be there
  // to use.
  if (m_window && m_window->GetHandle()) m_window->MoveWindow(GetClientRect(), true);
}

void DataPadView::EvSize(owl::uint sizeType, const owl::TSize &size) {
  ViewBase::EvSize(sizeType, size);
  // Sizes can arrive while the child has no handle yet, or when there is no child at all.
  if (m_window && m_window->GetHandle())
    m_window->MoveWindow(owl::TRect(0, 0, size.cx, size.cy), true);
}

std::unique_ptr<DataPadViewClass> MakeDataPadViewClass(owl::TModule *application,
                                                       const GUID *category) {
  return std::make_unique<DataPadViewClass>(application, ZEL::String(u"Data Pad View"), category, 1,
                                            DataPadView::DefaultTitle().c_str());
}

}  // namespace datapad
