// libFuzzer target: every catalogue command's MessageToScript on messages made by the
// message maker from random records. The first byte picks the command whose id (or, by a
// bit, a random id) and whose own type signature (or a random one) the record gets; then
// come the message flags, the view id and the record's values (texts from the input, or
// null). Every command writes the message. None may crash or read past the record; a
// message that is not a command's own answers E_INVALIDARG and writes nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fuzz/byte_reader.h"
#include "framework/fuzz/core_setup.h"
#include "messages/script/scripttextwriter.h"

namespace {

using catalogue_fuzz::Reader;

DWORD DigitOf(const std::u16string &word) {
  if (word == u"int") return 0x2;
  if (word == u"uint32" || word == u"bool") return 0x1;
  if (word == u"double") return 0x3;
  if (word == u"VEKId" || word == u"CmdId") return 0x4;
  if (word == u"String") return 0x7;
  if (word == u"RECT") return 0x8;
  if (word == u"LONGLONG") return 0xB;
  return 0xF;  // no generic record holds it
}

size_t WidthOf(DWORD digit) {
  return digit == 0x8 ? 16 : (digit == 0x3 || digit == 0x7 || digit == 0xB) ? 8 : 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = fwfuzz::RegisterCoreBesideFuzzer();
  if (!ready) std::abort();
  static const std::vector<IMsgIdMessageClassObject *> &commands = [] {
    ZEL::BuildScriptCommands();
    return std::cref(ZEL::CatalogueClassObjects());
  }();
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  if (!maker) std::abort();
  Reader in{data, size};
  IMsgIdMessageClassObject *command = commands[in.Byte() % commands.size()];
  const uint8_t shape = in.Byte();
  DWORD id = 0;
  command->GetId(&id);
  if (shape & 1) id = in.Word();
  DWORD signature = 0;
  if (shape & 2) {
    signature = in.Word();
  } else if (auto *own = dynamic_cast<ZEL::CatalogueCommand *>(command)) {
    for (size_t i = 0; i < own->ParamCount() && i < 8; ++i)
      signature |= DigitOf(own->ParamAt(i).word) << (4 * i);
  }
  const DWORD flags = in.Word();
  const ULONGLONG view = ULONGLONG(in.Word()) << 32 | in.Word();

  // The record: the signature, then each value up to the first 0 digit.
  std::vector<ZEL::String> texts;
  texts.reserve(8);
  std::vector<unsigned char> record(4);
  std::memcpy(record.data(), &signature, 4);
  for (DWORD digits = signature, n = 0; (digits & 0xF) && n < 8; digits >>= 4, ++n) {
    const DWORD digit = digits & 0xF;
    const size_t at = record.size();
    record.resize(at + WidthOf(digit));
    if (digit == 0x7) {
      const WCHAR *chars = nullptr;
      if (in.Byte() % 4) {
        std::u16string text(in.Byte() % 12, u'\0');
        for (char16_t &c : text) c = char16_t(in.Byte() | in.Byte() << 8);
        texts.push_back(ZEL::String::FromStdWString(text));
        chars = texts.back().c_str();
      }
      std::memcpy(record.data() + at, &chars, sizeof chars);
    } else {
      for (size_t k = at; k < record.size(); ++k) record[k] = in.Byte();
    }
  }
  IMessage *message = nullptr;
  const bool withRecord = (shape & 4) == 0;
  maker->MakeMessage(id, flags, view, nullptr, withRecord ? record.data() : nullptr, &message);
  if (!message) return 0;
  CComPtr<ZEL::ScriptTextWriter> writer = ZEL::ScriptTextWriter::Create();
  for (IMsgIdMessageClassObject *o : commands) {
    writer->Clear();
    const HRESULT hr = o->MessageToScript(0, message, writer, in.Byte() & 1 ? 0x10000000 : 0);
    if (hr == E_INVALIDARG && !writer->Pieces().empty()) std::abort();
  }
  message->Release();
  return 0;
}
