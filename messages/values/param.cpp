/*
 * Builds the type word, name and value fields of one parameter level, and keeps commas inside a
 * name or value from being read as field separators.
 */
#include "messages/values/param.h"

#include "messages/script/scriptlines.h"

namespace ZEL::Automation {

String SafeArrayToText(const SafeArray<float> &array) {
  ClassicOStringStream out;
  out << u"{{";
  for (ULONG i = 0; i < array.Size(); ++i) {
    if (i) out << u',';
    WriteScriptValue(out, array[i]);
  }
  out << u"}}";
  return out.str();
}

}  // namespace ZEL::Automation

namespace ZEL::param_detail {

String NameOf(const String &help, bool namesOnly) {
  if (!namesOnly) return String::ReplaceAll(help, String(u","), String(u";"));
  // For "Channels - The number" the first blank is at index 8, so the name is the 8 units of
  // "Channels".
  const WCHAR *text = help.c_str();
  for (ULONG i = 0; i < help.length(); ++i)
    if (text[i] == u' ') return String::FromWideN(text, int(i));
  return help;
}

void WriteLevel(Automation::ClassicOStringStream &out, const WCHAR *word, const String &name,
                const String &valueText, bool wrapped) {
  out << word << u',';
  out.write(name.c_str(), std::streamsize(name.length()));
  out << u',';
  // A wrapped "{{1,2}}" goes out as "{{1;;2}}"; its other characters stay as they are.
  const String escaped = wrapped ? String::ReplaceAll(valueText, String(u","), String(u";;"))
                                 : EscapeValueField(valueText);
  out.write(escaped.c_str(), std::streamsize(escaped.length()));
}

}  // namespace ZEL::param_detail
