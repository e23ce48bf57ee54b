// File names taken apart into server, device, path, file and extension. Paths are POSIX:
// "/" separates and roots them; "//server/share/..." names a server and its share.
#pragma once

#include "platform/owl/defs.h"

namespace owl {

class TFileName {
 public:
  enum TPart { Server = 1, Device = 2, Path = 4, File = 8, Ext = 16 };
  enum { FullPath = Server | Device | Path, FullName = FullPath | File | Ext };
  enum TSpecialType { TempFile, TempDir, CurrentDir, BootDir };

  TFileName() = default;
  TFileName(const tchar *name) { Parse(name ? tstring(name) : tstring()); }
  TFileName(const tstring &name) { Parse(name); }
  TFileName(const tstring &server, const tstring &device, const tstring &path, const tstring &file,
            const tstring &ext);
  explicit TFileName(TSpecialType type);

  // The parts selected by mask, joined as a name.
  tstring GetParts(uint mask) const;
  bool HasParts(uint mask) const;
  TFileName &SetPart(uint part, const tstring &value);
  // Takes the selected parts from source.
  TFileName &MergeParts(uint mask, const TFileName &source);
  TFileName &StripParts(uint mask);
  tstring GetFullFileName() const { return GetParts(FullName); }
  const tstring &Canonical() const;
  // The full name with "." and ".." resolved against the current folder.
  TFileName &Squeeze();

  bool IsValid() const;
  bool Exists() const;
  bool IsDir() const;
  bool IsUNC() const { return !ServerStr.empty(); }
  bool CreateDir() const;
  bool Remove() const;
  bool Move(const TFileName &newName) const;

  bool operator==(const TFileName &other) const { return Canonical() == other.Canonical(); }
  bool operator!=(const TFileName &other) const { return !(*this == other); }

 private:
  void Parse(const tstring &name);
  tstring ServerStr, DeviceStr, PathStr, FileStr, ExtStr;
  mutable tstring FullCanonical;
};

}  // namespace owl
