// A document manager over the disk-buffer base for tests and fuzz targets: the run mode, the
// boxes of the start-up check and the check of each document buffer are the test's; the
// manager's other framework slots answer E_NOTIMPL.
#pragma once

#include <string>
#include <vector>

#include "platform/win/msgbox.h"
#include "trevodoccore/docmanbase.h"
#include "utility/xzel.h"

namespace doctest {

struct ManagerBox {
  std::u16string text, caption;
  UINT style;
  DWORD id;
};

#define DBT_NONE(name, ...) \
  STDMETHODIMP name(__VA_ARGS__) override { return E_NOTIMPL; }

class TestManager : public Trevo::DocManBase {
 public:
  explicit TestManager(bool withHeap = true) : Trevo::DocManBase(nullptr, withHeap) {}
  HRESULT GetAboutInfo(IZELString **text) override {
    if (text) *text = nullptr;
    return 0;
  }
  DWORD runMode = 0;
  std::vector<ManagerBox> boxes;
  int examined = 0;
  int throwAt = -1;  // the examination (1-based) that throws

  DWORD RunModeFlags() override { return runMode; }
  int ShowDiskBufferBox(const ZEL::String &text, const ZEL::String &caption, UINT style,
                        DWORD id) override {
    if (StartSampling()) return Trevo::DocManBase::ShowDiskBufferBox(text, caption, style, id);
    boxes.push_back({text.ToStdWString(), caption.ToStdWString(), style, id});
    return IDOK;
  }
  void ExamineRecoveryBuffer() override {
    if (++examined == throwAt) throw XZEL(ZEL::String(u"the buffer is broken"), E_FAIL);
    Trevo::DocManBase::ExamineRecoveryBuffer();
  }

  DBT_NONE(EnumFileKinds, DWORD, IUnknown **)
  DBT_NONE(CreateNewDocument, IUnknown *, IDocument **)
  DBT_NONE(OpenDocumentByPath, IZELString *, DWORD, DWORD, IDocument **)
  DBT_NONE(GetDocumentCount, DWORD *)
  DBT_NONE(EnumDocuments, IEnumDocuments **)
  DBT_NONE(FindDocument, IZELString *, IDocument **)
  DBT_NONE(DocumentGone, IDocument *)
  DBT_NONE(CloseDocument, IUnknown *)
  DBT_NONE(CreateNewDocumentWithMode, DWORD, IUnknown *, IDocument **)
  DBT_NONE(QuerySaveAsPath, IDocument *, LONG, DWORD, IZELString **, IDocFileDescr **, DWORD *)
  DBT_NONE(CreateNewDocumentFromSettings, DWORD, IUnknown *, IDocument **, IZELString *)
  DBT_NONE(OpenDocument, IZELString *, DWORD, DWORD, IDocument **, HWND)
  DBT_NONE(QueryAppendFileKind, IUnknown *, IDocFileDescr **)
  DBT_NONE(QueryOpenPath, IUnknown *, HWND, IZELString *, IZELString **)
  DBT_NONE(IsDocumentFile, IZELString *, VARIANT_BOOL *)
  DBT_NONE(OpenWithImporter, IUnknown *, IZELString *, IUnknown *, VARIANT_BOOL)
  DBT_NONE(SaveDocument, IUnknown *)
  STDMETHODIMP_(ZEL::WOStream &) FormatUntitledName(ZEL::WOStream &stream) override {
    return stream;
  }
};

#undef DBT_NONE

}  // namespace doctest
