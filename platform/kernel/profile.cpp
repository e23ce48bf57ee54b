/*
 * Reads and writes INI files by section and key. Each call loads the whole file into lines and
 * scans them in order; nothing is cached between calls. A write builds a new list of lines, leaves
 * unrelated ones as they were, and replaces the file in one step through WriteFileAtomically. The
 * integer and win.ini variants are thin layers over the string reader.
 */
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/registry.h"

namespace {

struct IniFile {
  std::vector<std::u16string> lines;
  // Remembered from the byte order mark, so that a write keeps the file's encoding.
  bool utf16 = false;
};

std::string IniPath(LPCWSTR file) {
  // A null or empty name means win.ini. A name with no '/' is placed in the user's settings
  // folder, and one with a '/' is used as it stands.
  std::string f = file && *file ? qv::Utf16ToUtf8(file) : "win.ini";
  if (f.find('/') == std::string::npos) f = qv::UserSettingsFolder() + "/" + f;
  return f;
}

// Callers go on when this returns false, so a file that cannot be opened reads as an empty one.
bool Load(const std::string &path, IniFile &ini) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    ini.utf16 = true;
    // Starts after the two mark bytes and joins pairs low byte first: 41 00 gives 'A'. An odd last
    // byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  } else {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    text = qv::Utf8ToUtf16(bytes);
  }
  std::u16string cur;
  for (char16_t c : text) {
    if (c == u'\n') {
      if (!cur.empty() && cur.back() == u'\r') cur.pop_back();
      ini.lines.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // Keeps a last line that has no line end.
  if (!cur.empty()) ini.lines.push_back(cur);
  return true;
}

std::u16string Trim(std::u16string s) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

bool SectionName(const std::u16string &line, std::u16string &name) {
  std::u16string t = Trim(line);
  if (t.size() < 2 || t[0] != u'[') return false;
  // Text after the first ']' is ignored, so `[ab] x` names the section `ab`.
  auto close = t.find(u']');
  if (close == std::u16string::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

bool KeyValue(const std::u16string &line, std::u16string &key, std::u16string &value) {
  std::u16string t = Trim(line);
  if (t.empty() || t[0] == u';') return false;
  // The first '=' divides the line: `a=b=c` has the key `a` and the value `b=c`.
  auto eq = t.find(u'=');
  if (eq == std::u16string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

bool Same(const std::u16string &a, const std::u16string &b) { return qv::StrICmpAscii(a, b) == 0; }

// Copies a list of NUL-terminated items with a final NUL, cut to fit as Windows cuts it.
DWORD CopyList(const std::vector<std::u16string> &items, LPWSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  std::u16string all;
  for (auto &i : items) {
    all += i;
    all.push_back(0);
  }
  if (all.size() + 1 > size) {
    if (size < 2) {
      buf[0] = 0;
      return 0;
    }
    // Two places are kept for the closing NULs. Items `ab` and `c` need 6 characters; with size 5
    // the buffer gets `ab`, its NUL and two more, and 3 is returned.
    std::copy(all.begin(), all.begin() + (size - 2), buf);
    buf[size - 2] = 0;
    buf[size - 1] = 0;
    return size - 2;
  }
  std::copy(all.begin(), all.end(), buf);
  buf[all.size()] = 0;
  return static_cast<DWORD>(all.size());
}

DWORD CopyText(std::u16string s, LPWSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  // One place is kept for the NUL: `hello` with size 4 becomes `hel`, and 3 is returned.
  if (s.size() >= size) s.resize(size - 1);
  std::copy(s.begin(), s.end(), buf);
  buf[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD size,
                               LPCWSTR file) {
  IniFile ini;
  Load(IniPath(file), ini);
  std::u16string cur;
  bool in = false;
  std::vector<std::u16string> names;
  for (auto &line : ini.lines) {
    std::u16string s;
    if (SectionName(line, s)) {
      cur = s;
      in = section && Same(s, section);
      if (!section) names.push_back(s);
      continue;
    }
    if (!section || !in) continue;
    std::u16string k, v;
    if (!KeyValue(line, k, v)) continue;
    if (!key) {
      names.push_back(k);
    } else if (Same(k, key)) {
      // Strips one pair of matching quotes. The length test keeps a lone quote from counting as
      // both ends.
      if (v.size() >= 2 &&
          ((v.front() == u'"' && v.back() == u'"') || (v.front() == u'\'' && v.back() == u'\'')))
        v = v.substr(1, v.size() - 2);
      SetLastError(ERROR_SUCCESS);
      return CopyText(v, buf, size);
    }
  }
  // Without a section the names are sections; without a key they are the keys of every section of
  // that name.
  if (!section || !key) return CopyList(names, buf, size);
  SetLastError(ERROR_FILE_NOT_FOUND);
  std::u16string d = def ? std::u16string(def) : std::u16string();
  while (!d.empty() && d.back() == u' ') d.pop_back();
  return CopyText(d, buf, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file) {
  WCHAR buf[64];
  DWORD n = GetPrivateProfileStringW(section, key, u"", buf, 64, file);
  // An empty value counts as absent here and also yields `def`.
  if (n == 0) return static_cast<UINT>(def);
  std::string s = qv::Utf16ToUtf8(buf);
  // Parsing stops at the first character that is no digit, so `12px` gives 12, and text without
  // leading digits gives 0 rather than `def`.
  return static_cast<UINT>(strtol(s.c_str(), nullptr, 10));
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = IniPath(file);
  IniFile ini;
  Load(path, ini);
  std::vector<std::u16string> out;
  bool in = false, found = false, done = false;
  size_t sectionEnd = std::u16string::npos;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    const auto &line = ini.lines[i];
    std::u16string s;
    if (SectionName(line, s)) {
      // The section ends here without the key having been met, so the new line goes in before the
      // next header.
      if (in && !done && key && value) {
        out.push_back(std::u16string(key) + u"=" + value);
        done = true;
      }
      in = Same(s, section);
      found = found || in;
      if (in && !key) continue;  // the section goes
      out.push_back(line);
      if (in) sectionEnd = out.size();
      continue;
    }
    if (in) {
      if (!key) continue;
      std::u16string k, v;
      if (KeyValue(line, k, v) && Same(k, key)) {
        // The first match is replaced in place and later duplicates are dropped. With a null value
        // nothing is written, which deletes the key.
        if (value && !done) out.push_back(std::u16string(key) + u"=" + value);
        done = true;
        continue;
      }
    }
    out.push_back(line);
  }
  (void)sectionEnd;
  // Reached with work left when the section is the last one or absent; only an absent one needs
  // its header added.
  if (key && value && !done) {
    if (!found) out.push_back(u"[" + std::u16string(section) + u"]");
    out.push_back(std::u16string(key) + u"=" + value);
  }
  std::string bytes;
  if (ini.utf16) {
    bytes = "\xFF\xFE";
    for (auto &l : out) {
      // Writes each unit low byte first, to match the FF FE mark.
      for (char16_t c : l + u"\r\n") {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
      }
    }
  } else {
    for (auto &l : out) bytes += qv::Utf16ToUtf8(l) + "\r\n";
  }
  auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) qv::MakeFolders(path.substr(0, slash));
  if (!qv::WriteFileAtomically(path, bytes)) {
    qv::SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

DWORD GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD size) {
  return GetPrivateProfileStringW(section, key, def, buf, size, nullptr);
}

UINT GetProfileIntW(LPCWSTR section, LPCWSTR key, INT def) {
  return GetPrivateProfileIntW(section, key, def, nullptr);
}
