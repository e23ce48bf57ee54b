// A document manager over the disk-buffer base for tests and fuzz targets: the run mode, the
// boxes of the start-up check and the check of each document buffer are the test's; the
// manager's other framework slots answer E_NOTIMPL.
#pragma once

#include <string>
#include <vector>

#include "platform/testing/com_stubs.h"
#include "platform/win/msgbox.h"
#include "trevodoccore/docmanbase.h"
#include "utility/xzel.h"

namespace doctest {

struct ManagerBox {
  std::u16string text, caption;
  UINT style;
  DWORD id;
};

class TestManager : public Trevo::DocManBase {
 public:
  explicit TestManager(bool withHeap = true) : Trevo::DocManBase(nullptr, withHeap) {}
  // Succeeds with a null text, and accepts a null pointer from a caller that wants none.
  HRESULT GetAboutInfo(IZELString **text) override {
    if (text) *text = nullptr;
    return 0;
  }
  DWORD runMode = 0;
  std::vector<ManagerBox> boxes;
  int examined = 0;
  // Compared after examined has been raised, so 1 means the first examination, and the default -1
  // matches none.
  int throwAt = -1;  // the examination (1-based) that throws

  DWORD RunModeFlags() override { return runMode; }
  int ShowDiskBufferBox(const ZEL::String &text, const ZEL::String &caption, UINT style,
                        DWORD id) override {
    // While StartSampling answers true, the base's own box handling runs and nothing is recorded
    // here; otherwise the box goes to boxes and is answered with IDOK at once.
    if (StartSampling()) return Trevo::DocManBase::ShowDiskBufferBox(text, caption, style, id);
    boxes.push_back({text.ToStdWString(), caption.ToStdWString(), style, id});
    return IDOK;
  }
  void ExamineRecoveryBuffer() override {
    // The count rises first, so with throwAt 2 the first buffer goes on to the base's check and
    // the second throws before reaching it. A throwing examination is still counted.
    if (++examined == throwAt) throw XZEL(ZEL::String(u"the buffer is broken"), E_FAIL);
    Trevo::DocManBase::ExamineRecoveryBuffer();
  }

  QV_NOTIMPL(EnumFileKinds, DWORD, IUnknown **)
  QV_NOTIMPL(CreateNewDocument, IUnknown *, IDocument **)
  QV_NOTIMPL(OpenDocumentByPath, IZELString *, DWORD, DWORD, IDocument **)
  QV_NOTIMPL(GetDocumentCount, DWORD *)
  QV_NOTIMPL(EnumDocuments, IEnumDocuments **)
  QV_NOTIMPL(FindDocument, IZELString *, IDocument **)
  QV_NOTIMPL(DocumentGone, IDocument *)
  QV_NOTIMPL(CloseDocument, IUnknown *)
  QV_NOTIMPL(CreateNewDocumentWithMode, DWORD, IUnknown *, IDocument **)
  QV_NOTIMPL(QuerySaveAsPath, IDocument *, LONG, DWORD, IZELString **, IDocFileDescr **, DWORD *)
  QV_NOTIMPL(CreateNewDocumentFromSettings, DWORD, IUnknown *, IDocument **, IZELString *)
  QV_NOTIMPL(OpenDocument, IZELString *, DWORD, DWORD, IDocument **, HWND)
  QV_NOTIMPL(QueryAppendFileKind, IUnknown *, IDocFileDescr **)
  QV_NOTIMPL(QueryOpenPath, IUnknown *, HWND, IZELString *, IZELString **)
  QV_NOTIMPL(IsDocumentFile, IZELString *, VARIANT_BOOL *)
  QV_NOTIMPL(OpenWithImporter, IUnknown *, IZELString *, IUnknown *, VARIANT_BOOL)
  QV_NOTIMPL(SaveDocument, IUnknown *)
  STDMETHODIMP_(ZEL::WOStream &) FormatUntitledName(ZEL::WOStream &stream) override {
    // This slot returns a stream and not an HRESULT, so it cannot answer E_NOTIMPL; it hands the
    // stream back with nothing written.
    return stream;
  }
};


}  // namespace doctest
