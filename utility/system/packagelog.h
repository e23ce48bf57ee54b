// The package log: entries about inconsistent installation records, written by the product
// finders (and shared with the installer), in "ZELPakLog.txt" of the folder
// "ZELPackageLogFiles" in the account's data folder. The file is UTF-16LE after FF FE: a line
// "Log file created by user: <name>", then one line per entry, "[dd/mm/yyyy, hh:mm] ", the
// level's tag and the text, each ending CR LF. Opening the log (on the first entry of the
// process) keeps the nine logs before it as "ZELPakLog1.txt" (newest) to "ZELPakLog9.txt".
//
// The folder is the account's own (0700) and the files 0600; a folder or file that belongs
// to another account, is open to others or is a link is not used. A log that cannot be made
// or opened is reported once to the system log; its entries are then dropped.
// Threads: any; the calls are serialised.
#pragma once

#include "utility/text/zelstring.h"

namespace Util {

enum PackageLogLevel { kPackageLogError = 0, kPackageLogWarning = 1, kPackageLogInfo = 2 };

// Appends one entry; a level other than the three has no tag.
void WritePackageLog(int level, const ZEL::String &text);
// Rotates the logs and starts a new current one: its path, or empty when it could not be
// made. Called once by the first entry.
ZEL::String OpenPackageLog();
// The folder of the logs (UTF-8).
std::string PackageLogFolder();
// Forgets that the log was opened and that a failure was reported (tests).
void ResetPackageLog();

}  // namespace Util
