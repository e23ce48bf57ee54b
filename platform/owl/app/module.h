// Modules: the executable or a shared library with its resources and entry points.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/kernel/version.h"
#include "platform/owl/windows/eventhan.h"
#include "platform/owl/app/except.h"
#include "platform/owl/resid.h"

namespace owl {

class TModule : virtual public TStreamableBase {
 public:
  // A module failed to load or a handle is not a module.
  class TXInvalidModule : public TXOwl {
   public:
    explicit TXInvalidModule(const tstring &name);
    TXInvalidModule *Clone() const override { return new TXInvalidModule(*this); }
    [[noreturn]] void Throw() override { throw *this; }
  };

  // Loads the library `name` at once (shouldLoad); a failure throws when mustLoad.
  // addToList puts the module in the list searched for resources.
  explicit TModule(const tstring &name, bool shouldLoad = true, bool mustLoad = true,
                   bool addToList = true);
  // A module over a handle already loaded (nullptr: the executable); never freed by the object.
  TModule(const tstring &name, HINSTANCE handle, bool addToList = true);
  TModule(const tstring &name, HINSTANCE handle, const tstring &cmdLine, bool addToList = true);
  ~TModule() override;
  TModule(const TModule &) = delete;
  TModule &operator=(const TModule &) = delete;

  HINSTANCE GetHandle() const { return Handle; }
  operator HINSTANCE() const { return Handle; }
  bool IsLoaded() const { return Handle != nullptr || IsExecutable; }
  LPCWSTR GetName() const { return Name.c_str(); }
  void SetName(const tstring &name) { Name = name; }

  // Resources.
  int LoadString(uint id, LPWSTR buffer, int bufferSize) const;
  tstring LoadString(uint id) const;
  HRSRC FindResource(TResId id, TResId type) const;
  HGLOBAL LoadResource(HRSRC res) const { return ::LoadResource(Handle, res); }
  DWORD SizeofResource(HRSRC res) const { return ::SizeofResource(Handle, res); }
  HBITMAP LoadBitmap(TResId id) const;
  HICON LoadIcon(TResId id) const;
  HCURSOR LoadCursor(TResId id) const;
  HMENU LoadMenu(TResId id) const;
  HACCEL LoadAccelerators(TResId id) const;

  // The module's file: the full path, or the number of characters copied.
  uint GetModuleFileName(LPWSTR buffer, int maxChars) const;
  tstring GetModuleFileName() const;

  // An entry point by name; nullptr when absent.
  FARPROC GetProcAddress(const char *name) const;

  // The first module in the list holding the resource.
  static TModule *FindResModule(TResId id, TResId type);
  static const std::vector<TModule *> &GetModuleList();

  // Reports an exception to the user; answers the button chosen.
  virtual int Error(TXBase &x, uint captionResId, uint promptResId = 0);

 protected:
  tstring Name;
  HINSTANCE Handle = nullptr;
  bool ShouldFree = false;
  bool IsExecutable = false;
  bool InList = false;
  tstring CmdLine;

 private:
  void AddToList();
};

// An entry point of a module found by name; throws when it is absent.
class TModuleProc {
 public:
  TModuleProc(const TModule &module, const char *name);
  FARPROC GetProc() const { return Proc; }

 protected:
  FARPROC Proc;
};

// A typed entry point: TModuleProcT<int(int)> f(module, "Name"); f(3).
template <class Sig>
class TModuleProcT;
template <class R, class... A>
class TModuleProcT<R(A...)> : public TModuleProc {
 public:
  using TModuleProc::TModuleProc;
  R operator()(A... args) const { return reinterpret_cast<R (*)(A...)>(Proc)(args...); }
};

// The version resource of a module.
class TModuleVersionInfo {
 public:
  // From a loaded module (its file) or from a file on disk; throws TXOwl when the file
  // has no version information.
  explicit TModuleVersionInfo(HINSTANCE module);
  explicit TModuleVersionInfo(const tstring &fileName);

  const VS_FIXEDFILEINFO &GetFixedInfo() const { return Fixed; }
  uint32 GetFileVersionMS() const { return Fixed.dwFileVersionMS; }
  uint32 GetFileVersionLS() const { return Fixed.dwFileVersionLS; }
  uint32 GetProductVersionMS() const { return Fixed.dwProductVersionMS; }
  uint32 GetProductVersionLS() const { return Fixed.dwProductVersionLS; }
  uint32 GetFileFlags() const { return Fixed.dwFileFlags & Fixed.dwFileFlagsMask; }
  bool IsDebug() const { return (GetFileFlags() & VS_FF_DEBUG) != 0; }
  bool IsPreRelease() const { return (GetFileFlags() & VS_FF_PRERELEASE) != 0; }

  // The first translation's language and code page.
  LANGID GetLanguage() const { return Lang; }
  uint GetCodePage() const { return CodePage; }
  tstring GetLanguageName() const;

  // A string of the first translation by key; false when absent.
  bool GetInfoString(LPCWSTR key, LPCWSTR &value, uint lang = 0) const;
  bool GetInfoString(LPCWSTR key, tstring &value, uint lang = 0) const;
  bool GetProductVersion(tstring &v) const { return GetInfoString(u"ProductVersion", v); }
  bool GetFileVersion(tstring &v) const { return GetInfoString(u"FileVersion", v); }
  bool GetLegalCopyright(tstring &v) const { return GetInfoString(u"LegalCopyright", v); }
  bool GetSpecialBuild(tstring &v) const { return GetInfoString(u"SpecialBuild", v); }
  bool GetProductName(tstring &v) const { return GetInfoString(u"ProductName", v); }
  bool GetCompanyName(tstring &v) const { return GetInfoString(u"CompanyName", v); }
  bool GetFileDescription(tstring &v) const { return GetInfoString(u"FileDescription", v); }
  bool GetInternalName(tstring &v) const { return GetInfoString(u"InternalName", v); }
  bool GetOriginalFilename(tstring &v) const { return GetInfoString(u"OriginalFilename", v); }
  tstring GetProductVersion() const;
  tstring GetFileVersion() const;
  tstring GetLegalCopyright() const;
  tstring GetSpecialBuild() const;
  tstring GetProductName() const;

 private:
  void Init(const tstring &fileName);
  std::vector<BYTE> Buffer;
  VS_FIXEDFILEINFO Fixed{};
  LANGID Lang = 0;
  uint CodePage = 0;
};

// The module of the running program (the application once one exists).
TModule *GetGlobalModule();

}  // namespace owl
