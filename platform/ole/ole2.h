// OLE: the OLE clipboard and the release of storage media. OleInitialize and
// OleUninitialize are COM's (platform/com/objbase.h).
//
// The OLE clipboard sits on the window system's clipboard (platform/win/clipboard.h): a
// data object put there offers each of its formats, in its own order, by delayed rendering,
// and is asked for the data only when somebody reads the format. Threads: the clipboard
// functions are called on the thread that runs the window system's messages; the hidden
// window that owns the clipboard lives there. Nothing here throws.
#pragma once

#include "platform/com/com.h"
#include "platform/com/objidl_data.h"
#include "platform/com/oleidl.h"

// Frees a medium by its kind when pUnkForRelease is null: TYMED_HGLOBAL GlobalFree,
// TYMED_FILE deletes the file, TYMED_ISTREAM/TYMED_ISTORAGE Release, TYMED_GDI DeleteObject,
// TYMED_ENHMF DeleteEnhMetaFile, TYMED_MFPICT the metafile and its block. With
// pUnkForRelease only the interfaces and the file name are given back and pUnkForRelease is
// released. The medium is left TYMED_NULL. Null does nothing.
void ReleaseStgMedium(LPSTGMEDIUM pmedium);

// Puts the data object on the clipboard (null empties the clipboard of the current data
// object). Each format of its DATADIR_GET enumeration is promised once (the first
// FORMATETC of a format wins); formats on TYMED_FILE alone are not offered. The clipboard
// holds a reference until it is emptied, flushed or replaced. CLIPBRD_E_CANT_OPEN when
// another window has the clipboard open.
HRESULT OleSetClipboard(LPDATAOBJECT pDataObj);
// A data object over the clipboard's contents. While a data object of this process is on
// the clipboard, its formats are enumerated and read from it directly; other contents
// (another program's, through the presenter, or a window's) are read from the window
// system's clipboard as untrusted data: sizes are checked, and nothing is run or opened.
HRESULT OleGetClipboard(LPDATAOBJECT *ppDataObj);
// S_OK when pDataObj is the data object on the clipboard, S_FALSE otherwise.
HRESULT OleIsCurrentClipboard(LPDATAOBJECT pDataObj);
// Renders every promised format of the current data object, then lets the object go: the
// rendered copies stay on the clipboard. S_OK also when there is nothing to flush.
HRESULT OleFlushClipboard();
