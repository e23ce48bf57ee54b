// The package installer of the Linux build. A package ("*.msi" in the user's "ExtInstall"
// folder) is a POSIX ustar archive holding "package.ini":
//   [package]
//   ProductName=<the product's name>
//   Family=Extension | Module
//   Main=<the installed library, relative to the program's folder>
// and the files to install under "files/", laid out relative to the folder that the command
// line's DIR_QUORVANE="<folder>" names (for example "files/Extensions/x.vlxext").
//
// Install unpacks "files/" into a staging folder inside the target, syncs it, renames the
// files into place (keeping any file they replace until the end), then records the product
// under the local machine's "SOFTWARE\Wow6432Node\Morvelanthics\Installed" as the value
// "<Family>|<ProductName>" with Main's full path, and the files it wrote under
// "...\Morvelanthics\InstalledFiles". Any failure undoes what was done and answers 1603
// (ERROR_INSTALL_FAILURE); so does a package of a product already recorded. "REMOVE=ALL"
// removes the recorded files, then the record. The interface level has no effect.
//
// Members with an absolute path or "..", links, devices and FIFOs make the package fail;
// members outside "files/" other than the manifest are ignored. An install cut short by a
// crash is finished or undone by RecoverPackageInstalls at the next start: the old product
// whole, or the new one. An install holds a lock on the target folder, which the recovery of
// another process starting meanwhile finds taken: it leaves the folder alone then.
// Threads: the GUI thread, during start-up.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/com/atlbase.h"
#include "platform/kernel/installer.h"
#include "platform/vek/tarreader.h"

class TarPackageInstaller final : public qv::IPackageInstaller {
 public:
  explicit TarPackageInstaller(IZELVoskTarReaderFactory *factory);
  bool ReadProperties(const std::u16string &path,
                      std::map<std::u16string, std::u16string> &props) override;
  UINT Install(const std::u16string &path, const std::u16string &commandLine, int uiLevel) override;

 private:
  CComPtr<IZELVoskTarReaderFactory> m_factory;
};

// Recovers the installs into programFolder that did not end, then makes this installer,
// over the class registry's TAR reader, the one the installer calls reach (start-up, before
// the packages are installed).
void SetUpPackageInstaller(const std::u16string &programFolder);

// Finishes or undoes the installs into programFolder that did not end, and removes their
// staging folders.
void RecoverPackageInstalls(const std::u16string &programFolder);

// The package's manifest, from the text of "package.ini"; false when a key is missing or
// Family or Main is not allowed.
struct PackageManifest {
  std::u16string productName, family, main;
};
bool ParsePackageManifest(std::string_view text, PackageManifest &manifest);

// What a member (its name as the TAR reader gives it with the flags 0xC0000000, and its
// type) is to the installer; relative is set for kFile and kFolder.
enum class PackageMember { kIgnored, kManifest, kFolder, kFile, kRefused };
PackageMember CheckPackageMember(const std::string &name, DWORD type, std::string &relative);

// Called before each change the installer makes on disk, with the step's name: false makes
// the step fail as if the disk refused it (tests). Null removes it.
void SetPackageInstallStepHook(std::function<bool(const char *step)> hook);
