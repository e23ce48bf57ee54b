// The error report of document-level failures (opening, saving, committing a document):
// the document manager records the failure as an HRESULT, an XZEL or a standard exception,
// and shows it; the report joins the file name, a heading and the failure's text, and shows
// the result in a task-modal error box through VEK::AppMessageBox.
//
// Texts are never format texts: the file name and the failure's text reach the box as they
// are. Only "%1" in the string-table texts (the headings and the explanations of the
// storage codes) stands for the file name, and is replaced before the texts are joined.
// Reports are filled and shown on the GUI thread.
#pragma once

#include <exception>

#include "utility/xzel.h"
#include "utility/text/zelstring.h"

namespace ZEL {

class ErrorReport {
 public:
  ErrorReport() = default;
  // module: the string table of the explanations (null: the program's own).
  ErrorReport(HMODULE module, const String &fileName) : module(module), fileName(fileName) {}

  // Each records the failure and composes the message.
  void SetFromHResult(HRESULT hr);
  void SetFromXZEL(const XZEL &e);
  void SetFromException(const std::exception &e);
  // Nothing unless the result is a failure.
  void ComposeText();
  // The button pressed; 0, with nothing shown, when the user cancelled (E_ABORT).
  int Show();

  HMODULE module = nullptr;
  String message;
  String detail;
  String fileName;
  HRESULT result = 0;
};

}  // namespace ZEL
