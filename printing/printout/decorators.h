// The printout decorators: bands of the decorated page (a title line, the reader footer with
// its download notice, the standard footer with page numbers and the footer text, and a
// separator line), each a class object of the decorator category.
//
// A decorator keeps the layout of its last measuring pass until the drawing pass. So that two
// decorated printouts laid out in turn do not share that state, each class object here also
// makes fresh decorators (IGenericClassObject::CreateInstance): a decorated printout takes
// its own from each class object that makes one, and uses the class object itself otherwise
// (an extension's singleton decorator).
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "controls/ui/metricfont.h"
#include "framework/classobject.h"
#include "framework/printinterfaces.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

namespace VEK {

// The layout and drawing of one decorator kind, without COM.
class PrintoutBand {
 public:
  virtual ~PrintoutBand() = default;
  virtual int Order() const = 0;
  virtual HRESULT Decorate(IVEKPrintoutEx *printout, int page, RECT &area, HDC drawingDC,
                           HDC attributeDC, int mode) = 0;
  // S_FALSE with null by default.
  virtual HRESULT FooterForm(IVEKPrintoutEx *printout, int format, IZELString **text);
  virtual HRESULT HeaderForm(IVEKPrintoutEx *printout, int format, IZELString **text);
  // Bands that print the footer text answer IVEKPrintoutFooterDecorator.
  virtual bool TakesFooterText() const { return false; }
  virtual void SetFooterText(const ZEL::String &) {}
  // A band of the same kind with no layout yet.
  virtual std::unique_ptr<PrintoutBand> Fresh() const = 0;
};

// The decorator class object: identity, its own band (the shared singleton) and fresh
// decorators on request. Static, never deleted by a release; registered by
// RegisterPrintoutDecorators, not through the registration list.
class PrintOutDecoratorClassBase
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::NeverDelete<0>,
                            VEKClassObjectIdentity<IGenericClassObject>, IVEKPrintoutDecorator,
                            IVEKPrintoutFooterDecorator> {
 public:
  PrintOutDecoratorClassBase(const WCHAR *name, DWORD (*classId)(),
                             std::unique_ptr<PrintoutBand> band);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;

  // A fresh decorator (IVEKPrintoutDecorator, IVEKPrintoutFooterDecorator where it applies).
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override;

  STDMETHODIMP GetOrder(int *order) override;
  STDMETHODIMP Decorate(IVEKPrintoutEx *printout, int page, RECT *area, HDC drawingDC,
                        HDC attributeDC, int mode) override;
  STDMETHODIMP GetFooterForm(IVEKPrintoutEx *printout, int page, int format,
                             IZELString **text) override;
  STDMETHODIMP GetHeaderForm(IVEKPrintoutEx *printout, int page, int format,
                             IZELString **text) override;
  STDMETHODIMP SetFooterText(IZELString *text) override;

 private:
  // The footer face, for bands that take footer text.
  IVEKPrintoutFooterDecorator *FooterFace();

  std::unique_ptr<PrintoutBand> m_band;
};

// Class ids: the type-id index of the decorators' type × 65536 + n.
inline constexpr GUID kPrintoutDecoratorType =
    qv::MakeGuid("{E9CD43FA-7D56-49A1-A613-533AE4A17545}");
inline constexpr int kStandardFooterN = 0, kFooterSeparatorN = 1, kTitleN = 2, kReaderFooterN = 3;
DWORD PrintoutDecoratorClassId(int n);

// The four built-in class objects (static; never deleted).
IVEKClassObject *StandardFooterDecoratorClass();
IVEKClassObject *FooterSeparatorDecoratorClass();
IVEKClassObject *DuzirArovozTitleDecoratorClass();
IVEKClassObject *DuzirArovozFooterDecoratorClass();

// Registers the four under the decorator category. Start-up calls it (which also keeps the
// class objects from being dropped by the linker). E_FAIL without a registry.
HRESULT RegisterPrintoutDecorators(IVEKClassRegistry *registry);

}  // namespace VEK

// "Printed on %1 for %2" is declared with the printout base (views/printout/printoutbase.h).
