#include "messages/script/scripttext.h"

#include "framework/vekcore.h"
#include "platform/com/atlbase.h"
#include "storage/persist.h"
#include "storage/streambuffer.h"

namespace ZEL::Automation {

namespace {

void Put(ClassicOStringStream &out, const String &text) {
  out.write(text.c_str(), std::streamsize(text.length()));
}

String Quoted(const String &inner) {
  ClassicOStringStream out;
  out << u'"';
  Put(out, inner);
  out << u'"';
  return out.str();
}

// The name the message factory registered for the id; empty when there is none.
String NameOf(DWORD id) {
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  String name;
  if (factory) {
    IZELString *text = nullptr;
    if (SUCCEEDED(factory->GetNameOfId(0, id, &text)) && text) name.Attach(text);
  }
  return name;
}

// The object's persisted image in hexadecimal; empty when any part of the writing failed.
String HexImage(IPersistObject *object) {
  HexStringStreamBuf buffer;
  HRESULT hr = E_FAIL;
  {
    // A heap object: what the object's Save does with its counted stream is its business.
    CComPtr<BinOutStreamNoShare> out(new BinOutStreamNoShare(&buffer));
    out->PutLong(kMagic);
    hr = out->WriteObject(object);
    if (SUCCEEDED(hr) && !out->Good()) hr = E_FAIL;
  }
  String hex = buffer.HexText();
  if (FAILED(hr)) return String();
  return String(u"0x") += hex;
}

}  // namespace

// A quote of the name is doubled, so that it does not end the literal.
String VEKIdToText(const VEKId &id) {
  return Quoted(String::ReplaceAll(NameOf(id.value), String(u"\""), String(u"\"\"")));
}

String PersistObjectToText(IPersistObject *object) {
  CComPtr<IPersistObject> held;
  held.Attach(object);
  if (!object) return Quoted(String());
  try {
    CComPtr<IPersistObjectText> text;
    if (SUCCEEDED(
            object->QueryInterface(IID_IPersistObjectText, reinterpret_cast<void **>(&text.p))) &&
        text) {
      DWORD classId = 0;
      object->GetClassId(&classId);
      String own;
      IZELString *t = nullptr;
      if (SUCCEEDED(text->GetText(&t)) && t) own.Attach(t);
      String inner = NameOf(classId);
      inner += u" ";
      inner += own;
      return Quoted(inner);
    }
    return Quoted(HexImage(object));
  } catch (...) {
    return Quoted(String());
  }
}

void WriteScriptValue(ClassicOStringStream &out, LONG value) { out << value; }
void WriteScriptValue(ClassicOStringStream &out, DWORD value) { out << value; }
void WriteScriptValue(ClassicOStringStream &out, double value) { out << value; }
void WriteScriptValue(ClassicOStringStream &out, float value) { out << double(value); }
void WriteScriptValue(ClassicOStringStream &out, bool value) { out << (value ? u'1' : u'0'); }
void WriteScriptValue(ClassicOStringStream &out, const String &value) {
  // c_str stops at the first NUL.
  out << value.c_str();
}
void WriteScriptValue(ClassicOStringStream &out, const VEKId &value) {
  Put(out, VEKIdToText(value));
}
void WriteScriptValue(ClassicOStringStream &out, IPersistObject *value) {
  if (value) value->AddRef();
  Put(out, PersistObjectToText(value));
}

}  // namespace ZEL::Automation
