// libFuzzer entry for the file operations that read another file into an open document:
// the input is the file's bytes, appended as data, appended as a settings file without the
// question, and imported for its macros. A refused file leaves the records, the macros and
// the undo history as they were; an accepted data append is undone again.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/msgbox.h"
#include "printing/clipboard/textwriter.h"
#include "trevo/docmanager/documentclass.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"
#include "trevo/testing/records_fixture.h"

namespace {

std::vector<LONG> Lengths(DocDataInfo &data) {
  std::vector<LONG> v;
  for (DWORD r = 0; r < Trevo::NumRecords(&data); ++r) v.push_back(Trevo::RecordLength(&data, r));
  return v;
}

size_t MacroCount(DocDataInfo &data) {
  Trevo::SettingsDocument *settings = data.SettingsDoc();
  return settings ? settings->Rep().macros.Count() : 0;
}

bool CanUndo(DocDataInfo &data) {
  VARIANT_BOOL can = VARIANT_FALSE;
  data.CanUndo(&can);
  return can != VARIANT_FALSE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  static Trevo::DocumentClass *documentClass = [] {
    qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &) { return IDOK; });
    auto *made = new Trevo::DocumentClass;
    TrevoDocumentClass::SetInstance(made);
    made->LoadDefaultSettings();
    return made;
  }();
  (void)documentClass;
  static const std::string file = "/tmp/qv_fileops_fuzz_" + std::to_string(getpid()) + ".zeltvo";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes), std::streamsize(size));
  }
  const ZEL::String path = ZEL::String::FromUtf8(file);

  DTrevoDocument document;
  document.InitDoc();
  DocDataInfo &data = *document.DataInfo();
  autotest::AddRecords(&data, {{std::vector<float>(8, 1.0f)}});
  const std::vector<LONG> before = Lengths(data);
  const size_t macros = MacroCount(data);

  // The data road: a refusal changes nothing; an append is one undoable step.
  if (!data.AppendFile(path, nullptr, 0)) {
    if (Lengths(data) != before || CanUndo(data)) abort();
  } else if (CanUndo(data)) {
    data.Undo();
    if (Lengths(data) != before) abort();
  }
  // The settings road and the macro import never touch the records.
  data.AppendFile(path, nullptr, 0x40000000);
  if (Lengths(data) != before) abort();
  const size_t afterAppend = MacroCount(data);
  if (FAILED(data.ImportMacros(path, 0)) && MacroCount(data) != afterAppend) abort();
  if (Lengths(data) != before || MacroCount(data) < macros) abort();
  unlink(file.c_str());
  return 0;
}
