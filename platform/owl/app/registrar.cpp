// Registration of the application and its document kinds.
#include "platform/owl/app/registrar.h"

#include <atomic>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/registry.h"

namespace owl {

namespace {

// The switches, each led by '/' or '-', compared ignoring case.
struct Switch {
  const char16_t *name;
  uint32 option;
};
constexpr Switch kSwitches[] = {{u"RegServer", amRegServer},
                                {u"UnregServer", amUnregServer},
                                {u"Automation", amAutomation},
                                {u"Embedding", amEmbedding},
                                {u"TypeLib", amTypeLib}};

// Splits on spaces and tabs outside quotes and drops the quotes themselves. any tells a started
// word from a gap, so "" gives an empty word while a run of blanks gives none. An unclosed quote
// runs to the end of the line.
std::vector<tstring> Words(const tstring &line) {
  std::vector<tstring> words;
  tstring cur;
  bool quoted = false, any = false;
  for (char16_t c : line) {
    if (c == u'"') {
      quoted = !quoted;
      any = true;
    } else if ((c == u' ' || c == u'\t') && !quoted) {
      if (any) words.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) words.push_back(cur);
  return words;
}

// Creates path if missing and writes one string; a null name sets the key's default value. The
// byte count includes the terminating zero, as REG_SZ data should: "abc" is stored as 8 bytes.
bool SetText(HKEY root, const tstring &path, LPCWSTR name, const tstring &value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  LSTATUS s = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return s == ERROR_SUCCESS;
}

tstring GetText(HKEY root, const tstring &path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char16_t buf[512] = {};
  // One character of the zeroed buffer is held back, so the text ends in a zero even when the
  // stored data has none. At most 511 characters fit; a longer value fails the query and reads as
  // empty.
  DWORD size = sizeof buf - sizeof(char16_t), type = 0;
  LSTATUS s = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buf), &size);
  RegCloseKey(key);
  return s == ERROR_SUCCESS && type == REG_SZ ? tstring(buf) : tstring();
}

tstring Value(const TRegList &list, const char *key) {
  LPCWSTR v = list.Lookup(key);
  return v ? tstring(v) : tstring();
}

// Only a pointer is kept here; whoever sets a registrar keeps ownership of it.
std::atomic<TRegistrar *> g_registrar{nullptr};

}  // namespace

TAppDescriptor::TAppDescriptor(TRegList &regInfo, const tstring &cmdLine, HINSTANCE instance,
                               TRegLink *linkHead)
    : RegInfo(regInfo), LinkHead(linkHead), Instance(instance) {
  // The line /Automation "my file.doc" -x sets amAutomation and leaves "my file.doc" -x in
  // CmdLine: unknown switches stay, and words with a space are quoted again.
  for (const tstring &word : Words(cmdLine)) {
    uint32 option = 0;
    if (word.size() > 1 && (word[0] == u'/' || word[0] == u'-'))
      for (const Switch &s : kSwitches)
        if (qv::StrICmpAscii(std::u16string_view(word).substr(1), s.name) == 0) option = s.option;
    if (option) {
      Options |= option;
      continue;
    }
    if (!CmdLine.empty()) CmdLine += u' ';
    CmdLine += word.find(u' ') != tstring::npos ? u"\"" + word + u"\"" : word;
  }
}

TRegistrar::TRegistrar(TAppDescriptor &descriptor) : Descriptor(descriptor) {
  // Removal wins when both switches are given. During construction these virtual calls run this
  // class's versions, not a derived class's overrides.
  if (descriptor.IsOptionSet(amUnregServer))
    UnregisterAppClass();
  else if (descriptor.IsOptionSet(amRegServer))
    RegisterAppClass();
}

bool TRegistrar::RegisterAppClass() {
  const TRegList &app = Descriptor.GetRegInfo();
  tstring clsid = Value(app, "clsid"), progid = Value(app, "progid");
  if (clsid.empty() || progid.empty()) return false;
  tstring description = Value(app, "description");
  // The writes stop at the first failure, and rows already written stay.
  bool ok = SetText(HKEY_CLASSES_ROOT, progid, nullptr, description) &&
            SetText(HKEY_CLASSES_ROOT, progid + u"\\CLSID", nullptr, clsid) &&
            SetText(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid, nullptr, description) &&
            SetText(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\ProgID", nullptr, progid);
  for (TRegLink *link = Descriptor.GetLinkHead(); link && ok; link = link->GetNext()) {
    const TRegList &kind = link->GetRegList();
    tstring kindProgid = Value(kind, "progid"), ext = Value(kind, "extension");
    if (kindProgid.empty()) continue;
    ok = SetText(HKEY_CLASSES_ROOT, kindProgid, nullptr, Value(kind, "description"));
    if (ok && !ext.empty()) ok = SetText(HKEY_CLASSES_ROOT, u"." + ext, nullptr, kindProgid);
  }
  return ok;
}

bool TRegistrar::UnregisterAppClass() {
  const TRegList &app = Descriptor.GetRegInfo();
  tstring clsid = Value(app, "clsid"), progid = Value(app, "progid");
  // Each id is checked on its own, since an empty one would aim the tree delete at the root or at
  // the whole CLSID branch.
  if (!progid.empty()) RegDeleteTreeW(HKEY_CLASSES_ROOT, progid.c_str());
  if (!clsid.empty()) RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + clsid).c_str());
  for (TRegLink *link = Descriptor.GetLinkHead(); link; link = link->GetNext()) {
    const TRegList &kind = link->GetRegList();
    tstring kindProgid = Value(kind, "progid"), ext = Value(kind, "extension");
    if (kindProgid.empty()) continue;
    // GetText gives an empty string for a missing key, which cannot equal the non-empty
    // kindProgid, so only an extension still pointing here is deleted.
    if (!ext.empty() && GetText(HKEY_CLASSES_ROOT, u"." + ext) == kindProgid)
      RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"." + ext).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kindProgid.c_str());
  }
  return true;
}

TRegistrar *TRegistrar::GetRegistrar() { return g_registrar.load(); }
void TRegistrar::SetRegistrar(TRegistrar *registrar) { g_registrar = registrar; }

}  // namespace owl
