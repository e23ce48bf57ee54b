// The temporaries a document's save writes beside its target ("TVO", one to four hex digits,
// ".tmp", made by MakeTempFileName) and then renames over it. A save stopped part-way (the
// process killed, the power cut) leaves its temporary behind; it is removed at the next save
// into the same folder and, through a record of the folder the save keeps in the user's data
// folder while it runs, at start-up. A temporary is removed only when nobody has it open for writing (a
// running save holds its own open) and it is empty or holds this system's compound-file
// header (or none yet): files of other programs, even of the same name form, stay.
//
// Threads: any; the functions touch only the file system. Exceptions: none leave them.
#pragma once

#include "utility/text/zelstring.h"

namespace ZEL {

inline constexpr WCHAR kSaveTempPrefix[] = u"TVO";

// Removes the left-over temporaries in the folder of target (the text before its last '/'),
// and the records of saves into that folder whose processes have ended. Returns how many
// temporaries were removed.
int RemoveStaleSaveTemporaries(const String &target);
// The folder of a save's target, recorded (for this process) from before its temporary is
// made until the temporary is renamed or deleted. The records are bounded: past a few dozen, a
// save first follows and removes those of processes that have ended.
void RecordSaveFolder(const String &target);
void ForgetSaveFolder(const String &target);
// The start-up sweep: the left-over temporaries of the recorded folders are removed, and the
// records whose folders hold no temporary that a running save has open. Returns how many
// temporaries were removed.
int RemoveRecordedSaveTemporaries();
// Whether name (without folder) has the form of a save's temporary.
bool IsSaveTemporaryName(const WCHAR *name);

}  // namespace ZEL
