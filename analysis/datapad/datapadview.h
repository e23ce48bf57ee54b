// The data pad as a document view: the framework's window commands open it for a document, and
// it closes with the document. It shows the document's data pad in a DataPadWindow with column
// setup on (the blank last column's title adds a column). Without a data pad it shows nothing.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "analysis/datapad/datapad.h"
#include "views/viewbase/viewadaptor.h"

namespace datapad {

class DataPadWindow;

class DataPadView final : public ViewBase {
 public:
  DataPadView(owl::TWindow *parent, IViewClass *viewClass, IDocView *docView, IDocument *document,
              owl::TModule *module = nullptr);
  ~DataPadView() override;

  // The view's name before it has a window: string 19007, "Data Pad".
  static ZEL::String DefaultTitle();
  ZEL::String GetCopyCommandText() override { return ZEL::String(); }
  ZEL::String GetPrintCommandText() override { return ZEL::String(); }
  bool CanPrint() override { return false; }
  bool CanCopy() override { return false; }

  LPCWSTR GetClassName() override { return u"ZEL:TrevoDataPadView"; }
  void SetupWindow() override;
  void EvSize(owl::uint sizeType, const owl::TSize &size) override;

  // The pad shown and its window; null without a data pad.
  DataPad *Pad() const { return m_pad; }
  DataPadWindow *Window() const { return m_window; }

 private:
  CComPtr<DataPad> m_pad;
  DataPadWindow *m_window = nullptr;
};

// Number 1 of the data pad's id space (the component's class is number 0).
inline constexpr WORD kDataPadViewClassNumber = 1;
using DataPadViewClass =
    TrevoOwlViewClassIn<DataPadView, kDataPadClassSpace, kDataPadViewClassNumber>;

// The view class id (0 while the id space is not known).
inline DWORD DataPadViewClassId() {
  return VEKDynamicId<kDataPadClassSpace, kDataPadViewClassNumber>();
}

// The class object holding the application, of the view category given (kept): named "Data Pad
// View", shown as "Data Pad", flags 1.
std::unique_ptr<DataPadViewClass> MakeDataPadViewClass(owl::TModule *application,
                                                       const GUID *category);

}  // namespace datapad
