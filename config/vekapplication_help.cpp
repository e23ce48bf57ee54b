// The framework application's help: help files and their languages, help topics and pages,
// and documentation files.
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "config/vekapplication.h"
#include "config/helplangdlg.h"
#include "framework/application.h"
#include "platform/kernel/shell.h"
#include "platform/kernel/showcmd.h"
#include "platform/kernel/sync.h"
#include "platform/win/window.h"
#include "utility/text/zelstring.h"

// Rows run in order of the English name, not of the id, so a search has to walk the table. The ids
// are primary language ids: a full id such as 0x0409, which also carries a sublanguage, matches no
// row.
const HelpLanguage HelpLanguageTable[65] = {
    {0x0036, "afk", "afrikaans", 4021},  {0x001c, "sqi", "albanian", 4022},
    {0x0001, "ara", "arabic", 4023},     {0x002b, "hye", "armenian", 4024},
    {0x002c, "aze", "azeri", 4026},      {0x002d, "euq", "basque", 4027},
    {0x0023, "bel", "belarusian", 4028}, {0x0002, "bgr", "bulgarian", 4030},
    {0x0003, "cat", "catalan", 4031},    {0x0004, "chs", "chinese", 4032},
    {0x001a, "hrv", "croatian", 4033},   {0x0005, "csy", "czech", 4034},
    {0x0006, "dan", "danish", 4035},     {0x0013, "nld", "dutch", 4037},
    {0x0009, "enu", "english", 4038},    {0x0025, "eti", "estonian", 4039},
    {0x0038, "fos", "faeroese", 4040},   {0x0029, "far", "farsi", 4041},
    {0x000b, "fin", "finnish", 4042},    {0x000c, "fra", "french", 4043},
    {0x0056, "glc", "galician", 4044},   {0x0037, "kat", "georgian", 4045},
    {0x0007, "deu", "german", 4046},     {0x0008, "ell", "greek", 4047},
    {0x0047, "guj", "gujarati", 4048},   {0x000d, "heb", "hebrew", 4049},
    {0x0039, "hin", "hindi", 4050},      {0x000e, "hun", "hungarian", 4051},
    {0x000f, "isl", "icelandic", 4052},  {0x0021, "ind", "indonesian", 4053},
    {0x0010, "ita", "italian", 4054},    {0x0011, "jpn", "japanese", 4055},
    {0x004b, "kan", "kannada", 4056},    {0x003f, "kkz", "kazakh", 4058},
    {0x0057, "knk", "konkani", 4059},    {0x0012, "kor", "korean", 4060},
    {0x0040, "kyr", "kyrgyz", 4061},     {0x0026, "lvi", "latvian", 4062},
    {0x0027, "lth", "lithuanian", 4063}, {0x002f, "mki", "macedonian", 4064},
    {0x003e, "msl", "malay", 4065},      {0x004e, "mar", "marathi", 4068},
    {0x0050, "mon", "mongolian", 4069},  {0x0014, "nor", "norwegian", 4071},
    {0x0015, "plk", "polish", 4073},     {0x0016, "ptg", "portuguese", 4074},
    {0x0046, "pan", "punjabi", 4075},    {0x0018, "rom", "romanian", 4076},
    {0x0019, "rus", "russian", 4077},    {0x004f, "san", "sanskrit", 4078},
    {0x001b, "sky", "slovak", 4081},     {0x0024, "slv", "slovenian", 4082},
    {0x000a, "esp", "spanish", 4083},    {0x0041, "swk", "swahili", 4084},
    {0x001d, "sve", "swedish", 4085},    {0x005a, "syr", "syriac", 4086},
    {0x0049, "tam", "tamil", 4087},      {0x0044, "ttt", "tatar", 4088},
    {0x004a, "tel", "telugu", 4089},     {0x001e, "tha", "thai", 4090},
    {0x001f, "trk", "turkish", 4091},    {0x0022, "ukr", "ukrainian", 4092},
    {0x0020, "urd", "urdu", 4093},       {0x0043, "uzb", "uzbek", 4094},
    {0x002a, "vit", "vietnamese", 4020},
};

namespace {

constexpr const char16_t *kHelpLangsKey = u"ZEL\\HelpLangs\\";

std::u16string Lower(std::u16string text) {
  for (char16_t &c : text)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return text;
}

std::u16string TextOf(IZELString *text) { return ZEL::String::FromInterface(text).ToStdWString(); }

// The text cut before its first ".chm".
std::u16string BaseName(const std::u16string &file) {
  // The search runs on the lowered copy, so "Guide.CHM::/a.htm" gives "guide"; a text without the
  // extension comes back whole, but also lowered.
  const std::u16string lower = Lower(file);
  const size_t at = lower.find(u".chm");
  return at == std::u16string::npos ? lower : lower.substr(0, at);
}

// Whether a relative path climbs above its starting folder.
bool LeavesItsFolder(const std::u16string &path) {
  // depth counts the folders entered below the start: "a/../b" goes 1, 0, 1 and stays inside,
  // while "a/../../b" reaches -1 and leaves.
  int depth = 0;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'/', start);
    if (end == std::u16string::npos) end = path.size();
    const std::u16string part = path.substr(start, end - start);
    if (part == u"..") {
      // Tested at each step and not on the final depth: "../a" would end at 0 although it has left
      // the folder.
      if (--depth < 0) return true;
    } else if (!part.empty() && part != u".") {
      // Empty parts and "." enter no folder. Counting them would let "a//../.." finish at 0
      // instead of -1.
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

// Whether the file may be opened: file is what the caller named, path the whole target.
bool MayOpen(const std::u16string &file, const std::u16string &path, DWORD flags) {
  // Only the part before "::" names a file; what follows is a topic inside it and not a path to
  // check.
  const std::u16string named = file.substr(0, file.find(u"::"));
  if (!named.empty() && named[0] == u'/') {
    if (!(flags & kHelpNoFolder)) return false;
  } else if (LeavesItsFolder(named)) {
    return false;
  }
  const std::string target = ZEL::String::FromStdWString(path.substr(0, path.find(u"::"))).ToUtf8();
  struct stat st {};
  // An existing regular file with any execute bit is refused. Folders are exempt because their
  // execute bits only permit entry, and a missing target passes, so the opener reports it.
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
    return false;
  return true;
}

}  // namespace

// id is read and written: a hit leaves it alone, a miss sets it to 9, the table's id for english,
// with the matching name and code. A caller that ignores the false result still holds a consistent
// language. name and code may be null, id may not.
bool VEKApplication::LookupLanguage(WORD *id, ZEL::String *name, ZEL::String *code) {
  for (const HelpLanguage &row : HelpLanguageTable)
    if (row.id == *id) {
      if (name) *name = ZEL::String::FromUtf8(row.name);
      if (code) *code = ZEL::String::FromUtf8(row.code);
      return true;
    }
  *id = 9;
  if (name) *name = ZEL::String(u"english");
  if (code) *code = ZEL::String(u"enu");
  return false;
}

// Reads back what SetHelpLanguage stored. An entry that can't be read is skipped and the walk goes
// on.
void VEKApplication::LoadHelpLanguages() {
  CComPtr<IXMLSettings> user;
  if (FAILED(GetUserSettings(&user.p)) || !user) return;
  CComPtr<IContextEnum> items;
  if (FAILED(user->EnumContext(ZEL::String(kHelpLangsKey).AsInterface(), &items.p)) || !items)
    return;
  for (;;) {
    ZEL::String name, value;
    if (items->NextString(name.Out(), value.Out()) != S_OK) break;
    std::u16string path = value.ToStdWString();
    // Goes on only with unnamed entries whose value is a path ending in a backslash. The empty
    // test must come before back(), which needs at least one character.
    if (!name.IsEmpty() || path.empty() || path.back() != u'\\') continue;
    LONG id = 0;
    ZEL::String language;
    if (FAILED(user->GetInt32(ZEL::String::FromStdWString(path + u"langid").AsInterface(), &id)))
      continue;
    if (FAILED(user->GetString(ZEL::String::FromStdWString(path + u"lang").AsInterface(),
                               language.Out())))
      continue;
    // With the trailing backslash gone, the last component is the key: "ZEL\HelpLangs\guide.chm\"
    // yields "guide.chm" and then "guide".
    path.pop_back();
    const std::u16string child = path.substr(path.rfind(u'\\') + 1);
    const size_t chm = child.find(u".chm");
    m_helpLanguages.emplace(chm == std::u16string::npos ? child : child.substr(0, chm),
                            std::make_pair(language.ToStdWString(), WORD(id)));
  }
}

// The map is filled before the settings are opened, so failing settings don't stop that step. For
// base "guide" the values go to ZEL\HelpLangs\guide.chm\langid and \lang, the shape
// LoadHelpLanguages takes apart.
void VEKApplication::SetHelpLanguage(const ZEL::String &base, const ZEL::String &name, WORD id) {
  m_helpLanguages.emplace(base.ToStdWString(), std::make_pair(name.ToStdWString(), id));
  CComPtr<IXMLSettings> user;
  if (FAILED(GetUserSettings(&user.p)) || !user) return;
  const std::u16string key = kHelpLangsKey + base.ToStdWString() + u".chm\\";
  user->SetInt32(ZEL::String::FromStdWString(key + u"langid").AsInterface(), LONG(id));
  user->SetString(ZEL::String::FromStdWString(key + u"lang").AsInterface(), name.AsInterface());
}

STDMETHODIMP VEKApplication::RegisterHelpFile(IZELString *file, IZELString *title) {
  m_helpFiles.emplace(TextOf(title), BaseName(TextOf(file)));
  return S_OK;
}

// Goes through a redirect page that carries the real target after the "#": topic "Intro" in file
// "Guide" becomes "QuorvaneHelpTop.chm::/redirect.htm#guide.chm::/intro.htm". MayOpen cuts at the
// first "::" and so checks the top file.
STDMETHODIMP VEKApplication::ShowHelpTopic(IZELString *topic, IZELString *file) {
  std::u16string topicText = TextOf(topic), fileText = TextOf(file);
  if (topicText.empty()) topicText = u"CustIntro1";
  if (fileText.empty()) fileText = u"QuorvaneHelp";
  const std::u16string path = u"QuorvaneHelpTop.chm::/redirect.htm#" + Lower(fileText) +
                              u".chm::/" + Lower(topicText) + u".htm";
  return ShowHelpPage(ZEL::String::FromStdWString(path).AsInterface());
}

STDMETHODIMP VEKApplication::ShowHelpPage(IZELString *path) {
  return ShowHelpFile(0, kHelpInEssentialFiles, path);
}

// Joins the parts without adding a separator, so the program folder has to end in one. If that
// folder can't be had, the result is empty or starts with the later parts.
std::u16string VEKApplication::HelpFolder(DWORD flags, bool documentation) {
  std::u16string folder;
  if (!(flags & kHelpNoFolder)) {
    BSTR program = nullptr;
    if (SUCCEEDED(GetProgramFolder(&program)) && program) folder = program;
    SysFreeString(program);
  }
  if (flags & kHelpInEssentialFiles) folder += u"Essential Files/";
  if (documentation && (flags & kHelpInDocumentation)) folder += u"Documentation/";
  return folder;
}

// Listeners are asked first and may cancel, which returns S_FALSE before a path is built. A null
// file reaches them as null; the default name is chosen only afterwards.
STDMETHODIMP VEKApplication::ShowHelpFile(DWORD, DWORD flags, IZELString *file) {
  bool cancel = false;
  HelpFileOpening opening{file, flags, &cancel};
  Notify(kEventHelpFileOpening, &opening);
  if (cancel) return S_FALSE;
  HelpFileOpened opened{file, flags};
  Notify(kEventHelpFileOpened, &opened);
  const std::u16string name = file ? TextOf(file) : std::u16string(u"HelpCenter.chm");
  const std::u16string path = HelpFolder(flags, false) + name;
  if (!MayOpen(name, path, flags)) return E_ACCESSDENIED;
  HWND owner = nullptr;
  if (FAILED(GetMainWindow(&owner))) owner = nullptr;
  const std::u16string last = m_lastHelpFile.ToStdWString();
  // If the last opened path doesn't contain the new one, all help windows are closed first and the
  // contents shown. If it holds more than the new one, as "guide.chm::/a.htm" does for
  // "guide.chm", the windows stay and the command is HH_DISPLAY_TOPIC. An identical path shows the
  // contents.
  UINT command = HH_DISPLAY_TOC;
  if (!last.empty() && last.find(path) == std::u16string::npos) {
    HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
    Sleep(100);
  } else if (!last.empty() && last != path) {
    command = HH_DISPLAY_TOPIC;
  }
  if (!HtmlHelpW(owner, path.c_str(), command, 0)) return E_FAIL;
  // Stored only after a successful open, so a failed one doesn't disturb the next comparison.
  m_lastHelpFile = ZEL::String::FromStdWString(path);
  return S_OK;
}

// Unlike ShowHelpFile, this sends no events and leaves m_lastHelpFile alone. S_OK means that the
// path was accepted, not that a viewer started.
STDMETHODIMP VEKApplication::ShowDocumentation(DWORD, DWORD flags, IZELString *file) {
  const std::u16string name = TextOf(file);
  const std::u16string path = HelpFolder(flags, true) + name;
  if (!MayOpen(name, path, flags)) return E_ACCESSDENIED;
  ShellExecuteW(nullptr, u"open", path.c_str(), nullptr, nullptr, SW_SHOW);
  return S_OK;
}

// Returns S_OK whatever the dialog's outcome; a missing main window or host is passed on as null.
STDMETHODIMP VEKApplication::SelectHelpLanguages(DWORD) {
  HWND owner = nullptr;
  if (FAILED(GetMainWindow(&owner))) owner = nullptr;
  SelectHelpLangsDlg(*this, owner, m_host ? m_host->Instance() : nullptr).Execute();
  return S_OK;
}
