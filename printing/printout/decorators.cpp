/*
 * Draws the bands around a printed page and offers them to the class registry. In measuring mode a
 * band cuts its strip from the page area; in drawing mode it paints the strip and gives back the
 * same reduced area. The text bands keep their font and rectangles from the first pass for the
 * second, so measuring must come first. One static class object per band is registered; it works
 * as a decorator with its own band, and its CreateInstance wraps a fresh band in a Decorator for
 * separate use. The header and footer forms give a band's content as text for other output
 * formats.
 */
#include "printing/printout/decorators.h"

#include <algorithm>
#include <string>

#include "framework/messaging/messages.h"
#include "platform/com/refcount.h"
#include "platform/owl/gdi/gdiobjec.h"
#include "printing/printout/printout_res.h"
#include "utility/text/resstring.h"

namespace VEK {

namespace {

ZEL::String operator+(const ZEL::String &a, const ZEL::String &b) {
  ZEL::String s = a;
  s += b;
  return s;
}

ZEL::String Text(UINT id, const WCHAR *fallback) {
  ZEL::String text = ZEL::GetResString(nullptr, id, true);
  return text.IsEmpty() ? ZEL::String(fallback) : text;
}

// text with %1 and %2 replaced.
ZEL::String Format2(const ZEL::String &text, const std::u16string &a, const std::u16string &b) {
  // Only the first %1 and the first %2 are replaced. %2 is sought in the text that already holds
  // a, so a must not contain it. With 3 and 12, "Page %1 of %2" becomes "Page 3 of 12".
  std::u16string s = text.ToStdWString();
  if (const size_t at = s.find(u"%1"); at != std::u16string::npos) s.replace(at, 2, a);
  if (const size_t at = s.find(u"%2"); at != std::u16string::npos) s.replace(at, 2, b);
  return ZEL::String(s.c_str());
}

ZEL::String PageOfPages(const std::u16string &a, const std::u16string &b) {
  return Format2(Text(kStringPageOfPages, u"Page %1 of %2"), a, b);
}

std::u16string Number(int n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Measures with the font selected in dc at the moment, so callers select theirs first. The size
// starts at zero in case the call fails.
SIZE Extent(HDC dc, const ZEL::String &text) {
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), int(text.length()), &size);
  return size;
}

HRESULT Answer(const ZEL::String &text, IZELString **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  text.GetInterface(out);
  return S_OK;
}

// S_FALSE says there is no such form. It passes SUCCEEDED, so callers have to compare with S_OK or
// test the pointer.
HRESULT None(IZELString **out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

// Millimetres of the drawing DC, vertically.
double VerticalMm(HDC dc, double mm) { return mm * ::GetDeviceCaps(dc, LOGPIXELSY) / 25.4; }

// Selects font in dc until the end of the scope.
class Selected {
 public:
  Selected(HDC dc, HFONT font) : m_dc(dc), m_old(::SelectObject(dc, font)) {}
  // GDI fonts should not be deleted while selected, so this object has to end before the
  // MetricFont it uses is replaced.
  ~Selected() { ::SelectObject(m_dc, m_old); }
  Selected(const Selected &) = delete;
  Selected &operator=(const Selected &) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_old;
};

// The title line: the printout's title at the left, the maker's and program's names at the
// right, 16 pt, and 5 mm below.
class DuzirArovozTitleDecorator final : public PrintoutBand {
 public:
  DuzirArovozTitleDecorator() : m_right(Text(kStringTitleBrand, u"OEM TREVOFORWINDOWS")) {}
  int Order() const override { return 100; }
  std::unique_ptr<PrintoutBand> Fresh() const override { return std::make_unique<DuzirArovozTitleDecorator>(); }

  HRESULT Decorate(IVEKPrintoutEx *printout, int, RECT &area, HDC drawingDC, HDC attributeDC,
                   int mode) override {
    if (printout) {
      BSTR title = nullptr;
      if (SUCCEEDED(printout->GetTitle(&title))) m_left = ZEL::String::FromBSTR(&title);
      if (title) ::SysFreeString(title);
    }
    if (mode == kDecorateMeasure) {
      // Sized for the attribute DC, which is the printer's in a preview, but selected in the
      // drawing DC.
      m_font = std::make_unique<MetricFont>(attributeDC, 16);
      m_leftRect = m_rightRect = area;
      Selected font(drawingDC, m_font->GetHandle());
      const SIZE left = Extent(drawingDC, m_left), right = Extent(drawingDC, m_right);
      // The taller text sets the height of the line. With a top of 200, heights of 130 and 120,
      // and 600 dpi, the texts end at 330, and the 5 mm (118.11 units) put the new top at 448.
      area.top += std::max(left.cy, right.cy);
      m_leftRect.bottom = m_rightRect.bottom = area.top;
      m_rightRect.left = m_rightRect.right - right.cx;
      // The right text keeps its full width and the title yields. In an area from 100 to 2000 with
      // a right text of 400 units, that text starts at 1600; a title 300 wide ends at 400, while
      // one 1800 wide is cut at 1600 and drawn with an ellipsis.
      m_leftRect.right = std::min<LONG>(m_leftRect.left + left.cx, m_rightRect.left);
      area.top = LONG(area.top + VerticalMm(drawingDC, 5));
      m_area = area;
    } else if (m_font) {
      // DrawTextW needs left and top alignment in the DC; the setting found there is put back
      // afterwards.
      const UINT align = ::SetTextAlign(drawingDC, TA_LEFT | TA_TOP);
      {
        Selected font(drawingDC, m_font->GetHandle());
        // DT_BOTTOM takes effect only with DT_SINGLELINE; it sets the lower of the two texts on
        // the bottom edge of the shared line.
        const UINT format = DT_END_ELLIPSIS | DT_SINGLELINE | DT_BOTTOM;
        ::DrawTextW(drawingDC, m_left.c_str(), -1, &m_leftRect, format);
        ::DrawTextW(drawingDC, m_right.c_str(), -1, &m_rightRect, format);
      }
      ::SetTextAlign(drawingDC, align);
    }
    // Both passes hand on the measured area, so the next band and the page content are drawn where
    // they were measured. Before any measuring it is an empty rectangle.
    area = m_area;
    return S_OK;
  }

  HRESULT HeaderForm(IVEKPrintoutEx *, int format, IZELString **text) override {
    // The bits are tested in this order, so spreadsheet codes win when both are set; with neither,
    // a tab parts the two texts.
    if (format & kDecoratorSpreadsheetCodes)
      return Answer(ZEL::String(u"&12&L") + m_left + ZEL::String(u"&R") + m_right, text);
    if (format & kDecoratorBrowserCodes)
      return Answer(m_left + ZEL::String(u"&b") + m_right, text);
    return Answer(m_left + ZEL::String(u"\t") + m_right, text);
  }

 private:
  ZEL::String m_left, m_right;
  RECT m_area{}, m_leftRect{}, m_rightRect{};
  std::unique_ptr<MetricFont> m_font;
};

// The reader footer: the download notice at the left and the maker's line at the right,
// 9 pt bold, with 2 mm above.
class DuzirArovozFooterDecorator final : public PrintoutBand {
 public:
  DuzirArovozFooterDecorator()
      : m_left(Text(kStringDownloadNotice, u"")), m_right(Text(kStringMakerLine, u"")) {}
  // Footers cut from the bottom in turn, so a lower order sits lower on the page: this one at the
  // edge, the standard footer with 200 above it, and the rule with 300 above both.
  int Order() const override { return 190; }
  std::unique_ptr<PrintoutBand> Fresh() const override {
    return std::make_unique<DuzirArovozFooterDecorator>();
  }

  HRESULT Decorate(IVEKPrintoutEx *, int, RECT &area, HDC drawingDC, HDC attributeDC,
                   int mode) override {
    if (mode == kDecorateMeasure) {
      m_font = std::make_unique<MetricFont>(attributeDC, 9, 0, true);
      m_leftRect = m_rightRect = area;
      // The strip runs from the new bottom to the old one. With a bottom of 1000, a text height of
      // 75 and 600 dpi it is 925 to 1000, and the 2 mm (47.24 units) leave 877 as the bottom for
      // the next band.
      area.bottom -= m_font->TextHeight();
      m_leftRect.top = m_rightRect.top = area.bottom;
      Selected font(drawingDC, m_font->GetHandle());
      m_rightRect.left = m_rightRect.right - Extent(drawingDC, m_right).cx;
      m_leftRect.right = m_rightRect.left;
      area.bottom = LONG(area.bottom - VerticalMm(drawingDC, 2));
      m_area = area;
    } else if (m_font) {
      const UINT align = ::SetTextAlign(drawingDC, TA_BOTTOM);
      {
        Selected font(drawingDC, m_font->GetHandle());
        ::TextOutW(drawingDC, m_leftRect.left, m_leftRect.bottom, m_left.c_str(),
                   int(m_left.length()));
        ::TextOutW(drawingDC, m_rightRect.left, m_rightRect.bottom, m_right.c_str(),
                   int(m_right.length()));
      }
      ::SetTextAlign(drawingDC, align);
    }
    area = m_area;
    return S_OK;
  }

  HRESULT FooterForm(IVEKPrintoutEx *, int format, IZELString **text) override {
    if (format & kDecoratorSpreadsheetCodes) return None(text);
    if (format & kDecoratorBrowserCodes)
      return Answer(m_left + ZEL::String(u"&b") + m_right, text);
    return Answer(m_left + ZEL::String(u"\t") + m_right, text);
  }

 private:
  ZEL::String m_left, m_right;
  RECT m_area{}, m_leftRect{}, m_rightRect{};
  std::unique_ptr<MetricFont> m_font;
};

// The standard footer: the footer text at the left and "Page %1 of %2" at the right, 10 pt,
// as the printout's options ask.
class StandardFooterDecorator final : public PrintoutBand {
 public:
  int Order() const override { return 200; }
  std::unique_ptr<PrintoutBand> Fresh() const override {
    return std::make_unique<StandardFooterDecorator>();
  }
  // Makes FooterFace offer the footer interface, which is how DecoratedPrintout knows to pass the
  // text in.
  bool TakesFooterText() const override { return true; }
  void SetFooterText(const ZEL::String &text) override { m_text = text; }

  HRESULT Decorate(IVEKPrintoutEx *printout, int page, RECT &area, HDC drawingDC,
                   HDC attributeDC, int mode) override {
    ReadOptions(printout);
    if (mode == kDecorateMeasure) {
      m_font = std::make_unique<MetricFont>(attributeDC, 10);
      Selected font(drawingDC, m_font->GetHandle());
      m_footer = area;
      // The height comes from a fixed sample, so the strip is the same whether the footer text is
      // empty, short or long.
      m_footer.top = area.bottom - Extent(drawingDC, ZEL::String(u"Foo")).cy;
      area.bottom = m_footer.top;
      m_pageNumber = RECT{};
      if (m_options & kPrintoutNumberPages) {
        // The field is sized for four-digit numbers, because the real page and count are not
        // looked at while measuring. The drawn text is centred in it: with edges at 1700 and 2000
        // the middle is 1850.
        const SIZE size = Extent(drawingDC, PageOfPages(u"1000", u"1000"));
        m_pageNumber = {m_footer.right - size.cx, m_footer.bottom - size.cy, m_footer.right,
                        m_footer.bottom};
      }
      m_area = area;
    } else if (m_font) {
      Selected font(drawingDC, m_font->GetHandle());
      if ((m_options & kPrintoutNumberPages) && printout) {
        int count = 0;
        // A failed count still prints the line, with 0 as the total. page counts from zero, so
        // page 2 of a five-page printout reads "Page 3 of 5" with the fallback text.
        if (FAILED(printout->CountPages(&count))) count = 0;
        const ZEL::String text = PageOfPages(Number(page + 1), Number(count));
        const UINT align = ::SetTextAlign(drawingDC, TA_CENTER | TA_BOTTOM);
        ::TextOutW(drawingDC, (m_pageNumber.left + m_pageNumber.right) / 2, m_pageNumber.bottom,
                   text.c_str(), int(text.length()));
        ::SetTextAlign(drawingDC, align);
      }
      if (m_options & kPrintoutFooterText) {
        const UINT align = ::SetTextAlign(drawingDC, TA_BOTTOM);
        ::TextOutW(drawingDC, m_footer.left, m_footer.bottom, m_text.c_str(),
                   int(m_text.length()));
        ::SetTextAlign(drawingDC, align);
      }
    }
    area = m_area;
    return S_OK;
  }

  HRESULT FooterForm(IVEKPrintoutEx *printout, int format, IZELString **text) override {
    ReadOptions(printout);
    const bool numbered = (m_options & kPrintoutNumberPages) != 0;
    if (format & kDecoratorSpreadsheetCodes) {
      ZEL::String s = ZEL::String(u"&L") + m_text;
      // The program that receives the text fills in the page and the total itself, so codes stand
      // in for the numbers: &P and &N here, &p and &P for a browser, where the case matters.
      if (numbered) s += ZEL::String(u"&R") + PageOfPages(u"&P", u"&N");
      return Answer(s, text);
    }
    if (format & kDecoratorBrowserCodes) {
      ZEL::String s = m_text;
      if (numbered) s += ZEL::String(u"&b") + PageOfPages(u"&p", u"&P");
      return Answer(s, text);
    }
    return Answer(m_text, text);
  }

 private:
  void ReadOptions(IVEKPrintoutEx *printout) {
    int options = 0;
    // A missing printout or a failed query keeps the options read last. They start at 0, which
    // draws neither the number nor the text.
    if (printout && SUCCEEDED(printout->GetOptions(&options))) m_options = options;
  }

  int m_options = 0;
  ZEL::String m_text;
  RECT m_footer{}, m_pageNumber{}, m_area{};
  std::unique_ptr<MetricFont> m_font;
};

// The rule above the footers: 2 units below it, 3 above.
class FooterSeparatorDecorator final : public PrintoutBand {
 public:
  int Order() const override { return 300; }
  std::unique_ptr<PrintoutBand> Fresh() const override {
    return std::make_unique<FooterSeparatorDecorator>();
  }

  HRESULT Decorate(IVEKPrintoutEx *, int, RECT &area, HDC drawingDC, HDC, int mode) override {
    // Nothing is kept from measuring: both passes do the same sums on the area they are given.
    // From a bottom of 1000 the line is drawn at 998, and 995 is handed on.
    area.bottom -= 2;
    if (mode != kDecorateMeasure) {
      HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
      HGDIOBJ old = ::SelectObject(drawingDC, pen);
      ::MoveToEx(drawingDC, area.left, area.bottom, nullptr);
      ::LineTo(drawingDC, area.right, area.bottom);
      ::SelectObject(drawingDC, old);
      ::DeleteObject(pen);
    }
    area.bottom -= 3;
    return S_OK;
  }

  HRESULT FooterForm(IVEKPrintoutEx *, int format, IZELString **text) override {
    if (format & kDecoratorBrowserCodes) return Answer(ZEL::String(u"<hr />"), text);
    return None(text);
  }
  HRESULT HeaderForm(IVEKPrintoutEx *, int format, IZELString **text) override {
    if (format & kDecoratorBrowserCodes) {
      // S_OK with a null string, unlike the S_FALSE of None, so a caller has to check the pointer
      // even on success.
      if (text) *text = nullptr;
      return S_OK;
    }
    return None(text);
  }
};

// A fresh decorator: one band on the heap.
class Decorator final : public qv::HeapObject<IVEKPrintoutDecorator, IVEKPrintoutFooterDecorator> {
 public:
  explicit Decorator(std::unique_ptr<PrintoutBand> band) : m_band(std::move(band)) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKPrintoutDecorator,
                                  qv::Member<&Decorator::FooterFace, IVEKPrintoutFooterDecorator>>(
        this, iid, out);
  }
  STDMETHODIMP GetOrder(int *order) override {
    if (!order) return E_POINTER;
    *order = m_band->Order();
    return S_OK;
  }
  STDMETHODIMP Decorate(IVEKPrintoutEx *printout, int page, RECT *area, HDC drawingDC,
                        HDC attributeDC, int mode) override {
    if (!area) return E_POINTER;
    return m_band->Decorate(printout, page, *area, drawingDC, attributeDC, mode);
  }
  STDMETHODIMP GetFooterForm(IVEKPrintoutEx *printout, int, int format,
                             IZELString **text) override {
    return m_band->FooterForm(printout, format, text);
  }
  STDMETHODIMP GetHeaderForm(IVEKPrintoutEx *printout, int, int format,
                             IZELString **text) override {
    return m_band->HeaderForm(printout, format, text);
  }
  STDMETHODIMP SetFooterText(IZELString *text) override {
    m_band->SetFooterText(ZEL::String::FromInterface(text));
    return S_OK;
  }

 private:
  // The footer face, for bands that take footer text.
  IVEKPrintoutFooterDecorator *FooterFace() { return m_band->TakesFooterText() ? this : nullptr; }

  std::unique_ptr<PrintoutBand> m_band;
};

// Turns the number into a plain function without arguments, so that its address can be given to a
// class object. The id is looked up at each call, not when the object is built.
template <int N>
DWORD ClassIdOf() {
  return PrintoutDecoratorClassId(N);
}

}  // namespace

HRESULT PrintoutBand::FooterForm(IVEKPrintoutEx *, int, IZELString **text) { return None(text); }
HRESULT PrintoutBand::HeaderForm(IVEKPrintoutEx *, int, IZELString **text) { return None(text); }

DWORD PrintoutDecoratorClassId(int n) {
  WORD space = 0;
  if (IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get())
    factory->GetIdSpace(kPrintoutDecoratorType, &space);
  // The id space is the high word and n the low one: space 0x12 and n 3 give 0x00120003. A result
  // of 0 means no factory or no id space, and callers must not match on it.
  return space ? (DWORD(space) << 16) + DWORD(n) : 0;
}

PrintOutDecoratorClassBase::PrintOutDecoratorClassBase(const WCHAR *name, DWORD (*classId)(),
                                                       std::unique_ptr<PrintoutBand> band)
    : RefCounted(&kPrintoutDecoratorCategory, name, classId), m_band(std::move(band)) {}

STDMETHODIMP PrintOutDecoratorClassBase::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<
      IGenericClassObject, qv::Via<IVEKClassObject, IGenericClassObject>, IVEKPrintoutDecorator,
      qv::Member<&PrintOutDecoratorClassBase::FooterFace, IVEKPrintoutFooterDecorator>>(this, iid,
                                                                                        out);
}

IVEKPrintoutFooterDecorator *PrintOutDecoratorClassBase::FooterFace() {
  return m_band->TakesFooterText() ? this : nullptr;
}

STDMETHODIMP PrintOutDecoratorClassBase::CreateInstance(IUnknown *outer, REFIID iid,
                                                        void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<Decorator> decorator;
    decorator.Attach(new Decorator(m_band->Fresh()));  // made with the reference held here
    // The local pointer drops its reference on return, so the one QueryInterface gives the caller
    // keeps the decorator alive. If iid is not supported, the decorator is destroyed here.
    return decorator->QueryInterface(iid, object);
  });
}

STDMETHODIMP PrintOutDecoratorClassBase::GetOrder(int *order) {
  if (!order) return E_POINTER;
  *order = m_band->Order();
  return S_OK;
}

STDMETHODIMP PrintOutDecoratorClassBase::Decorate(IVEKPrintoutEx *printout, int page, RECT *area,
                                                  HDC drawingDC, HDC attributeDC, int mode) {
  if (!area) return E_POINTER;
  return m_band->Decorate(printout, page, *area, drawingDC, attributeDC, mode);
}

STDMETHODIMP PrintOutDecoratorClassBase::GetFooterForm(IVEKPrintoutEx *printout, int, int format,
                                                       IZELString **text) {
  return m_band->FooterForm(printout, format, text);
}

STDMETHODIMP PrintOutDecoratorClassBase::GetHeaderForm(IVEKPrintoutEx *printout, int, int format,
                                                       IZELString **text) {
  return m_band->HeaderForm(printout, format, text);
}

STDMETHODIMP PrintOutDecoratorClassBase::SetFooterText(IZELString *text) {
  m_band->SetFooterText(ZEL::String::FromInterface(text));
  return S_OK;
}

namespace {

// Built on the first call and then shared by every caller. For the title and the reader footer
// this also puts off loading their string resources until then.
PrintOutDecoratorClassBase &StandardFooter() {
  static PrintOutDecoratorClassBase object(u"StandardFooter", &ClassIdOf<kStandardFooterN>,
                                           std::make_unique<StandardFooterDecorator>());
  return object;
}
PrintOutDecoratorClassBase &FooterSeparator() {
  static PrintOutDecoratorClassBase object(u"FooterSeparator", &ClassIdOf<kFooterSeparatorN>,
                                           std::make_unique<FooterSeparatorDecorator>());
  return object;
}
PrintOutDecoratorClassBase &Title() {
  static PrintOutDecoratorClassBase object(u"DuzirArovozTitle", &ClassIdOf<kTitleN>,
                                           std::make_unique<DuzirArovozTitleDecorator>());
  return object;
}
PrintOutDecoratorClassBase &ReaderFooter() {
  static PrintOutDecoratorClassBase object(u"DuzirArovozFooter", &ClassIdOf<kReaderFooterN>,
                                           std::make_unique<DuzirArovozFooterDecorator>());
  return object;
}

}  // namespace

IVEKClassObject *StandardFooterDecoratorClass() { return &StandardFooter(); }
IVEKClassObject *FooterSeparatorDecoratorClass() { return &FooterSeparator(); }
IVEKClassObject *DuzirArovozTitleDecoratorClass() { return &Title(); }
IVEKClassObject *DuzirArovozFooterDecoratorClass() { return &ReaderFooter(); }

HRESULT RegisterPrintoutDecorators(IVEKClassRegistry *registry) {
  if (!registry) return E_FAIL;
  HRESULT result = S_OK;
  for (IVEKClassObject *object :
       {StandardFooterDecoratorClass(), FooterSeparatorDecoratorClass(),
        DuzirArovozTitleDecoratorClass(), DuzirArovozFooterDecoratorClass()}) {
    const HRESULT hr = registry->Register(object, kPrintoutDecoratorCategory, 0);
    // A failure does not stop the loop. If the second and fourth objects fail, the first and third
    // are still registered and the second's code is returned.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

}  // namespace VEK
