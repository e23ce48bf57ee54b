// The fourteen find kinds and their class objects. Each kind is a counted instance of a
// class derived from FindBase; its class object (a static FindClass<Kind>) answers the
// kind's texts, flags and sub-dialog template and makes instances carrying the kind's
// process-wide defaults (set by ReadDialog, put back by ResetDefaults). Class ids: the find
// kind space << 16 | the kind's number.
//
// Threads: GUI thread; counts are atomic. Exceptions: none cross the interfaces.
#pragma once

#include "messages/findmessage.h"
#include "utility/text/zelstring.h"

namespace Trevo {

// The kinds' numbers.
enum FindKindNumber : WORD {
  kFindLocalMax = 0,
  kFindLocalMin = 1,
  kFindDataAbove = 2,
  kFindDataBelow = 3,
  kFindStartOfFile = 4,
  kFindEndOfFile = 5,
  kFindStartOfRecord = 6,
  kFindEndOfRecord = 7,
  kFindStartOfNextRecord = 8,
  kFindEndOfPreviousRecord = 9,
  kFindMoveForward = 10,
  kFindMoveBackward = 11,
  kFindComment = 12,
  kFindEventMarker = 13,
  kFindKindCount = 14
};

// What a data search (local maxima and minima, data above and below) answers when the user
// cancels its progress: nothing is found and the selection stays as it was.
inline constexpr HRESULT kSearchCancelled = E_ABORT;

// The class object of kind n (null past the table).
IFindClass *FindClassObject(WORD n);
// Registers the fourteen class objects under the find category.
HRESULT RegisterFindClasses(IVEKClassRegistry *registry);

// The data space of the view the document's selection was made in (records unless the
// document says otherwise).
DataSpaceId FindGetViewDataSpace(IAutoTrevoDoc *document);
// The start and end of the page around position; false (nothing written) when the view
// shows no pages or the page data cannot be had.
bool FindPageExtent(IAutoTrevoDoc *document, ULONGLONG position, const DataSpaceId *shown,
                    DataSpaceId *spaceOut, ULONGLONG *pageStart, ULONGLONG *pageEnd);

// The settings of the kinds, as the tests and the dialog see them.
struct FindKindSettings {
  double noiseThreshold = 0.05;
  float limit = 0.0f;
  double amountToMove = 1.0;
  ZEL::String whatToLookFor;
  bool justThisChannel = false;
};
// The settings of an instance of ours; false for another object.
bool GetFindKindSettings(ITrevoFind *find, FindKindSettings *settings);
bool SetFindKindSettings(ITrevoFind *find, const FindKindSettings &settings);

}  // namespace Trevo
