// libFuzzer target: the script-text parsers on any text. The bytes are UTF-16 units; the
// first unit picks nothing, every routine runs on the whole text: the parameter-text
// splitter with and without group markers, the call, block and help writers, the call and
// wait-line finders, the argument splitter, the hexadecimal reader and the text forms of
// persisted objects. None may crash, and each answers in time bounded by the text's length.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/fuzz/core_setup.h"
#include "messages/classobjectroot.h"
#include "messages/script/scriptlines.h"
#include "messages/script/scripttextwriter.h"
#include "messages/values/variantconv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = fwfuzz::RegisterCoreBesideFuzzer();
  if (!ready) std::abort();
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  const ZEL::String text = ZEL::String::FromStdWString(units);

  ZEL::SplitParameterText(text);
  ZEL::SplitParameterText(text, ZEL::String(), ZEL::String());

  const ZEL::MsgIdMessageClassObjectRootImpl object(1, u"Find", u"Test", u"Fuzzed.", 0, 0,
                                                    ZEL::String());
  CComPtr<ZEL::ScriptTextWriter> script = ZEL::ScriptTextWriter::Create();
  ZEL::MsgIdMessageClassObjectRootImpl::WriteCall(object, text, script, 0);
  ZEL::MsgIdMessageClassObjectRootImpl::WriteBlock(object, text, script, 0);
  CComPtr<ZEL::HelpTextWriter> help = ZEL::HelpTextWriter::Create();
  ZEL::MsgIdMessageClassObjectRootImpl::WriteHelp(object, text, help, 0);

  ZEL::ReadWaitLine(text);
  ZEL::SplitCallArguments(text, u"WaitFor");
  ZEL::IsProcedureDeclaration(text, u"WaitFor");
  std::string bytes;
  ZEL::HexTextToBytes(text, bytes);
  try {
    ZEL::Automation::TextToPersistObject(text);
  } catch (const XZEL &) {
  }
  return 0;
}
