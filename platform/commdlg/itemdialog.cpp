#include "platform/commdlg/itemdialog.h"

HRESULT SHGetDesktopFolder(IShellFolder **folder) {
  if (!folder) return E_POINTER;
  *folder = nullptr;
  return E_NOTIMPL;
}
