// Release guards: each frees a platform resource held in a variable, given the variable's
// address, so that a ScopeRelease can free it when a block ends. Also the process-wide
// GDI+ start-up holder.
#pragma once

#include "platform/com/oleauto.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/sync.h"

namespace ZEL {

// Calls Release(&variable) when the block ends.
template <class T, void (*Release)(T *)>
class ScopeRelease {
 public:
  explicit ScopeRelease(T &variable) : m_variable(&variable) {}
  ScopeRelease(const ScopeRelease &) = delete;
  ScopeRelease &operator=(const ScopeRelease &) = delete;
  ~ScopeRelease() { Release(m_variable); }

 private:
  T *m_variable;
};

// A critical section entered for the length of a block.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION *section) : m_section(section) {
    if (m_section) EnterCriticalSection(m_section);
  }
  CriticalSectionLock(const CriticalSectionLock &) = delete;
  CriticalSectionLock &operator=(const CriticalSectionLock &) = delete;
  ~CriticalSectionLock() { Unlock(&m_section); }
  // Leaves the section held in the variable, if any, and sets the variable to null.
  static void Unlock(CRITICAL_SECTION **variable);
  void Unlock() { Unlock(&m_section); }

 private:
  CRITICAL_SECTION *m_section;
};

// DeleteCriticalSection on the section.
void DeleteCriticalSectionGuard(CRITICAL_SECTION *section);
// SysFreeString of the BSTR in the variable, which then holds null.
void FreeBstrGuard(BSTR *variable);
// Unless the variable holds INVALID_HANDLE_VALUE: CloseHandle, then INVALID_HANDLE_VALUE.
void CloseHandleGuard(HANDLE *variable);

using ScopedCriticalSection = ScopeRelease<CRITICAL_SECTION, DeleteCriticalSectionGuard>;
using ScopedBstr = ScopeRelease<BSTR, FreeBstrGuard>;
using ScopedHandle = ScopeRelease<HANDLE, CloseHandleGuard>;

// Holds one GDI object (pen, brush, font, bitmap, region) and deletes it when the holder is
// destroyed, unless it was handed on with Detach. Not copyable.
class GdiObject {
 public:
  explicit GdiObject(HGDIOBJ object = nullptr) : m_object(object) {}
  GdiObject(const GdiObject &) = delete;
  GdiObject &operator=(const GdiObject &) = delete;
  ~GdiObject() { Release(); }
  HGDIOBJ Get() const { return m_object; }
  template <class H>
  H As() const {
    return static_cast<H>(m_object);
  }
  // Hands the object on: the holder forgets it without deleting it.
  HGDIOBJ Detach() {
    HGDIOBJ object = m_object;
    m_object = nullptr;
    return object;
  }
  // Releases the held object, then holds the new one.
  void Attach(HGDIOBJ object) {
    Release();
    m_object = object;
  }
  // DeleteObject on a held handle; the handle is cleared only when the deletion succeeds.
  void Release();

 private:
  HGDIOBJ m_object;
};

// The message box shown when the framework library cannot be loaded: MessageBoxExW with the
// owner, text, caption and style, in the default language. Answers the pressed button.
int LoaderMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);

}  // namespace ZEL

// GDI+ for the process: started when the holder is made (version 1, no debug callback) and
// shut down with the same token when it is destroyed.
class GdiplusStarter {
 public:
  GdiplusStarter();
  GdiplusStarter(const GdiplusStarter &) = delete;
  GdiplusStarter &operator=(const GdiplusStarter &) = delete;
  virtual ~GdiplusStarter();
  // The one holder of the process, made on first use and destroyed at exit.
  static GdiplusStarter &Instance();
  bool Started() const { return m_started; }

 private:
  ULONG_PTR m_token = 0;
  bool m_started = false;
};

class GDIPlusLoader : public GdiplusStarter {};
