// What the document's command handlers share: positions of recording data (record << 32 |
// tick) and the few steps over them that several handlers take. The subjects' records and
// steps are in the headers beside this one. Threads: GUI thread only.
#pragma once

#include <cstdint>

#include "data/recording/datainterfaces.h"
#include "framework/messagerecord.h"
#include "framework/messaging/sender.h"
#include "framework/vekids.h"
#include "messages/selection/selectionobject.h"
#include "platform/com/atlbase.h"
#include "trevo/document/docservices.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/docdatafaces.h"
#include "trevodoccore/docfaces.h"
#include "trevodoccore/executor.h"
#include "utility/arrays/bitset.h"
#include "utility/text/zelstring.h"
#include "vekexe/shortcutkeys.h"

struct UnitsConversionRequest;
struct IUnitLibrary;

class DocDataInfo;
class DTrevoDocument;
struct RepeatSelectData;
class Menu;
namespace owl {
class TWindow;
}

namespace Trevo {

inline DWORD RecordOf(ULONGLONG position) { return DWORD(position >> 32); }
inline DWORD TickOf(ULONGLONG position) { return DWORD(position); }
inline ULONGLONG PositionOf(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }
inline ULONGLONG PositionOf(const TickPosition &p) {
  return PositionOf(DWORD(p.block), DWORD(p.offset));
}
inline TickPosition TickPositionOf(ULONGLONG p) { return {LONG(TickOf(p)), LONG(RecordOf(p))}; }
// Whether a channel has data in a record (no for a negative channel). The record count and
// lengths (NumRecords, RecordLength) are the text writer's.
bool HasChannelData(IRecordData *data, DWORD record, LONG channel);
// Where a view scrolls to show the selection: modes 0 and 1 its active point (the point its
// data face gives; the start when it offers none), 2 its start, 3 its end.
ULONGLONG SelectionScrollPosition(IAutoTrevoSelection *selection, LONG mode);

}  // namespace Trevo
