// Reading a file of a foreign kind into a document: an importer component fills new data
// that lives in a document disk buffer of its own; what it read is appended to the
// document as one undoable action.
//
// Threads: GUI thread only. Exceptions: ImportForeignFile throws XZEL when the disk buffer
// cannot be made; the importer's failure is answered.
#pragma once

#include "platform/com/atlbase.h"
#include "utility/text/zelstring.h"

struct IAutoTrevoDoc;
struct ITrevoData2;

namespace TrevoDocCore {
class CoreQuorvaneDocument;
}

// An importer of a foreign file kind; its IDocFileDescr describes the kind. Only these calls
// are made.
QV_DEFINE_IID(IDocImporter, "{84d3ebe6-5d0d-4fe1-84b6-f9caf6b084be}");
struct IDocImporter : IUnknown {
  // Opens a file of the kind itself (kinds whose descriptor flags have bit 5).
  STDMETHOD(OpenFile)(IZELString *path, DWORD a, DWORD b, DWORD flags) PURE;  // 3
  // Reads the file into the data (its records, channels and samples) for the document;
  // flags 0x80000000: an empty document just made for the file.
  STDMETHOD(ImportInto)
  (IZELString *path, ITrevoData2 *data, IAutoTrevoDoc *document, DWORD flags) PURE;  // 4
};

namespace TrevoDocCore {

// Reads path through the importer into new data (200 records of room, highestComment as
// its comment counter) backed by a new document disk buffer, keeps that data's block stream
// with the document, and, when the importer answered S_OK, appends the records it read
// through the document's undo history. E_FAIL without an importer, a document or a path;
// otherwise the importer's answer. Throws XZEL "Document Disk Buffer creation failed" when
// the buffer cannot be made.
HRESULT ImportForeignFile(IDocImporter *importer, CoreQuorvaneDocument *document,
                          LONG highestComment, const ZEL::String &path, DWORD flags);

}  // namespace TrevoDocCore
