/*
 * Splits a file name into five stored strings, edits them singly or by mask, and hands the joined
 * name to POSIX calls. Parse fills the strings from text, SetPart normalises a single one, and
 * GetParts joins them again, relying on the slashes and dots that the stored parts carry. The file
 * operations check IsValid first, then pass the UTF-8 form of Canonical to the system.
 */
#include "platform/owl/app/filename.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"

namespace owl {

namespace {

std::string Narrow(const tstring &s) { return qv::Utf16ToUtf8(s); }

tstring CurrentFolder() {
  std::vector<char> buf(4096);
  if (!::getcwd(buf.data(), buf.size())) return u"/";
  return qv::Utf8ToUtf16(buf.data());
}

tstring TempFolder() {
  const std::string t = qv::EnvValue("TMPDIR").value_or("");
  tstring d = qv::Utf8ToUtf16(t.empty() ? "/tmp" : t);
  // The closing slash makes Parse put the whole folder into PathStr; without it /tmp would become
  // path / and file tmp.
  if (d.empty() || d.back() != u'/') d += u'/';
  return d;
}

}  // namespace

TFileName::TFileName(const tstring &server, const tstring &device, const tstring &path,
                     const tstring &file, const tstring &ext) {
  SetPart(Server, server);
  SetPart(Device, device);
  SetPart(Path, path);
  SetPart(File, file);
  SetPart(Ext, ext);
}

TFileName::TFileName(TSpecialType type) {
  switch (type) {
    case TempDir:
      Parse(TempFolder());
      break;
    case CurrentDir: {
      tstring d = CurrentFolder();
      if (d.back() != u'/') d += u'/';
      Parse(d);
      break;
    }
    case BootDir:
      Parse(u"/");
      break;
    case TempFile: {
      // mkstemp replaces the X characters in place, so it needs a writable, null-terminated
      // buffer. It also creates the file, which stays on disk after the close and is the caller's
      // to remove.
      std::string pattern = Narrow(TempFolder()) + "owlXXXXXX";
      std::vector<char> buf(pattern.begin(), pattern.end());
      buf.push_back('\0');
      int fd = ::mkstemp(buf.data());
      if (fd >= 0) ::close(fd);
      Parse(qv::Utf8ToUtf16(buf.data()));
      break;
    }
  }
}

void TFileName::Parse(const tstring &name) {
  ServerStr.clear();
  DeviceStr.clear();
  PathStr.clear();
  FileStr.clear();
  ExtStr.clear();
  size_t pos = 0;
  // For //srv/share/dir/a.txt, end is 5 and shareEnd 11, which gives srv, share and the rest
  // /dir/a.txt. A third slash in a row, as in ///a, makes it an ordinary path.
  if (name.size() > 2 && name[0] == u'/' && name[1] == u'/' && name[2] != u'/') {
    size_t end = name.find(u'/', 2);
    ServerStr = name.substr(2, end == tstring::npos ? tstring::npos : end - 2);
    pos = end == tstring::npos ? name.size() : end;
    if (pos < name.size()) {
      size_t shareEnd = name.find(u'/', pos + 1);
      DeviceStr =
          name.substr(pos + 1, shareEnd == tstring::npos ? tstring::npos : shareEnd - pos - 1);
      pos = shareEnd == tstring::npos ? name.size() : shareEnd;
    }
  }
  tstring rest = name.substr(pos);
  size_t slash = rest.rfind(u'/');
  tstring leaf = rest;
  if (slash != tstring::npos) {
    PathStr = rest.substr(0, slash + 1);
    leaf = rest.substr(slash + 1);
  }
  // A last . or .. names a folder, so it joins the path instead of being split at its dot.
  if (leaf == u"." || leaf == u"..") {
    PathStr += leaf;
    leaf.clear();
  }
  size_t dot = leaf.rfind(u'.');
  // The last dot splits, so a.tar.gz gives a.tar and .gz; a dot in front, as in .profile, stays in
  // the file name.
  if (dot != tstring::npos && dot > 0) {
    FileStr = leaf.substr(0, dot);
    ExtStr = leaf.substr(dot);
  } else {
    FileStr = leaf;
  }
}

tstring TFileName::GetParts(uint mask) const {
  tstring out;
  if ((mask & Server) && !ServerStr.empty()) out += u"//" + ServerStr;
  if ((mask & Device) && !DeviceStr.empty()) out += (ServerStr.empty() ? u"" : u"/") + DeviceStr;
  if (mask & Path) out += PathStr;
  if (mask & File) out += FileStr;
  if (mask & Ext) out += ExtStr;
  return out;
}

bool TFileName::HasParts(uint mask) const {
  return ((mask & Server) && !ServerStr.empty()) || ((mask & Device) && !DeviceStr.empty()) ||
         ((mask & Path) && !PathStr.empty()) || ((mask & File) && !FileStr.empty()) ||
         ((mask & Ext) && !ExtStr.empty());
}

TFileName &TFileName::SetPart(uint part, const tstring &value) {
  FullCanonical.clear();
  // part must be a single TPart value; a combination of bits reaches default and changes no part.
  switch (part) {
    case Server: {
      tstring v = value;
      while (!v.empty() && v.front() == u'/') v.erase(0, 1);
      ServerStr = v;
      break;
    }
    case Device:
      DeviceStr = value;
      break;
    case Path:
      PathStr = value;
      if (!PathStr.empty() && PathStr.back() != u'/') PathStr += u'/';
      break;
    case File:
      FileStr = value;
      break;
    case Ext:
      ExtStr = value;
      if (!ExtStr.empty() && ExtStr.front() != u'.') ExtStr.insert(ExtStr.begin(), u'.');
      break;
    default:
      break;
  }
  return *this;
}

TFileName &TFileName::MergeParts(uint mask, const TFileName &source) {
  FullCanonical.clear();
  if (mask & Server) ServerStr = source.ServerStr;
  if (mask & Device) DeviceStr = source.DeviceStr;
  if (mask & Path) PathStr = source.PathStr;
  if (mask & File) FileStr = source.FileStr;
  if (mask & Ext) ExtStr = source.ExtStr;
  return *this;
}

TFileName &TFileName::StripParts(uint mask) {
  FullCanonical.clear();
  if (mask & Server) ServerStr.clear();
  if (mask & Device) DeviceStr.clear();
  if (mask & Path) PathStr.clear();
  if (mask & File) FileStr.clear();
  if (mask & Ext) ExtStr.clear();
  return *this;
}

// Rebuilds the name on each call, so a reference kept by the caller changes with the next call and
// is emptied by SetPart, MergeParts or StripParts.
const tstring &TFileName::Canonical() const {
  FullCanonical = GetParts(FullName);
  return FullCanonical;
}

// Works on the text alone, so links are not followed and the name need not exist. /a/./b/../c
// becomes /a/c, .. at the root is dropped, a relative name is first put under the current folder,
// and a server name is left unchanged.
TFileName &TFileName::Squeeze() {
  if (!ServerStr.empty()) return *this;
  tstring full = GetParts(FullName);
  if (full.empty() || full.front() != u'/') full = CurrentFolder() + u"/" + full;
  bool trailing = !full.empty() && full.back() == u'/';
  std::vector<tstring> parts;
  size_t i = 0;
  while (i <= full.size()) {
    size_t j = full.find(u'/', i);
    if (j == tstring::npos) j = full.size();
    tstring seg = full.substr(i, j - i);
    if (seg == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != u".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  tstring out;
  for (const tstring &p : parts) out += u"/" + p;
  if (out.empty() || trailing) out += u'/';
  Parse(out);
  return *this;
}

bool TFileName::IsValid() const {
  tstring full = GetParts(FullName);
  if (full.empty()) return false;
  // The system calls take c_str, where an embedded null would cut the name short and address
  // another file.
  for (tchar c : full)
    if (c == 0) return false;
  return true;
}

bool TFileName::Exists() const {
  struct stat st;
  return IsValid() && ::stat(Narrow(Canonical()).c_str(), &st) == 0;
}

bool TFileName::IsDir() const {
  struct stat st;
  return IsValid() && ::stat(Narrow(Canonical()).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The parent must exist, and a folder already there gives false; the process umask narrows the
// 0777.
bool TFileName::CreateDir() const {
  return IsValid() && ::mkdir(Narrow(Canonical()).c_str(), 0777) == 0;
}

bool TFileName::Remove() const {
  if (!IsValid()) return false;
  std::string n = Narrow(Canonical());
  return IsDir() ? ::rmdir(n.c_str()) == 0 : ::unlink(n.c_str()) == 0;
}

// rename replaces an existing target file and fails across file systems.
bool TFileName::Move(const TFileName &newName) const {
  return IsValid() && newName.IsValid() &&
         std::rename(Narrow(Canonical()).c_str(), Narrow(newName.Canonical()).c_str()) == 0;
}

}  // namespace owl
