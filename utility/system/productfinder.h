// The maker's installed-products list: the string values of the local machine's
// "SOFTWARE\Wow6432Node\Morvelanthics\Installed" key, each named short name, "|", full name,
// with the full path of the item's executable as data; and the installer library of the
// installation this executable belongs to.
// Threads: a finder belongs to one thread.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/base/wintypes.h"
#include "utility/system/paths.h"

namespace PakInstaller {

// No installation names this executable, or its installer library does not load.
class DllFailedToLoadException : public std::exception {
 public:
  const char *what() const noexcept override { return ""; }
};

}  // namespace PakInstaller

namespace Util {

inline constexpr uint32_t kFindEverything = 0xFFFFFFFFu;
inline constexpr uint32_t kFindProducts = 0x80000000u;    // "Quorvane" or "Trevo"
inline constexpr uint32_t kFindExtensions = 0x40000000u;  // "Extension"
inline constexpr uint32_t kFindModules = 0x20000000u;     // "Module"

// Walks the list's values in order, keeping those whose names pass the filter.
class GenericZELProductFinder {
 public:
  explicit GenericZELProductFinder(uint32_t filter);
  virtual ~GenericZELProductFinder();
  GenericZELProductFinder(const GenericZELProductFinder &) = delete;
  GenericZELProductFinder &operator=(const GenericZELProductFinder &) = delete;

  // False at the end of the list (or when a value cannot be read); true with skip set for a
  // value that does not qualify; true with skip clear and the asked outputs filled
  // otherwise. A name without a "|" other than the sixth generation's is logged and skipped.
  bool NextEntry(bool &skip, std::u16string *fullName, std::u16string *shortName,
                 std::u16string *folder, std::u16string *data);

 private:
  uint32_t m_filter;
  uint32_t m_nextIndex = 0;
  HKEY m_key = nullptr;
};

// This product's installations from generation 7 on.
class QuorvaneProductFinder : public GenericZELProductFinder {
 public:
  QuorvaneProductFinder() : GenericZELProductFinder(kFindProducts) {}
  // Throws std::out_of_range for a full name holding neither product word.
  bool NextProduct(ProductInfo &info);
};

// Fills `info` from an entry, logging what contradicts the files. Throws std::out_of_range
// when the full name holds neither product word.
void FillProductInfo(ProductInfo &info, const std::u16string &fullName,
                     const std::u16string &shortName, const std::u16string &data);

// The installer library of the installation whose executable is this program (compared
// ignoring case), loaded; the caller frees it. Throws DllFailedToLoadException.
HMODULE LoadInstallerDll();

// As LoadInstallerDll, telling a program no entry names from one whose library did not
// load. The finder's std::out_of_range passes through.
enum class InstallerSearch { kLoaded, kNotNamed, kNotLoaded };
InstallerSearch FindInstallerDll(HMODULE &module);

}  // namespace Util
