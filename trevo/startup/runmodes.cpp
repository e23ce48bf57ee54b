/*
 * Sorts a command line by its first argument before the application starts, supplies the usage
 * text, and gives runs without a display message boxes that answer themselves. Both checks look at
 * argv[1] alone, so a mode switch placed after a file name changes nothing here.
 */
#include "trevo/startup/runmodes.h"

#include <cstdio>
#include <string_view>

#include "config/cmdline.h"
#include "platform/win/msgbox.h"
#include "trevo/startup/startup.h"
#include "utility/text/zelstring.h"

bool IsInteractiveRun(int argc, char16_t **argv) {
  // No first argument means a plain start, which needs the display.
  if (argc < 2 || !argv || !argv[1]) return true;
  // Prefixes are enough: "/unit" covers "/unittest" and "/conv" covers "/convert".
  for (const char16_t *prefix : {u"/unit", u"/version", u"/conv"})
    if (IsSwitchWithPrefix(argv[1], prefix)) return false;
  return true;
}

bool AsksForUsage(int argc, char16_t **argv) {
  if (argc < 2 || !argv || !argv[1]) return false;
  const std::u16string_view first(argv[1]);
  // The whole argument must match, so "--helpme" is not a request for the usage text.
  return first == u"--help" || first == u"-h" || first == u"/?";
}

const char *UsageText() {
  return "Usage: quorvane [SWITCH...] [FILE...]\n"
         "Opens each FILE (a recording, .zeltvo) in the main window; while the program runs,\n"
         "a second start hands its files to the running window and ends.\n"
         "\n"
         "Switches (case is ignored):\n"
         "  /convert SOURCE TARGET  opens SOURCE and saves it as TARGET, the kind taken from\n"
         "                          TARGET's extension; no window, no display needed\n"
         "  /RegServer              registers the file type and the desktop entry, then ends\n"
         "  /UnregServer            removes that registration, then ends\n"
         "  /startsampling          starts sampling once the main window is up\n"
         "  /analysis               starts for analysis only, without looking for devices\n"
         "  /unittest, /versioncheck  the test modes; no display needed\n"
         "  --help, -h, /?          prints this text and ends\n"
         "\n"
         "Exit codes:\n"
         "  0  ended normally (also: files handed to the running window, /convert saved)\n"
         "  1  no display for the main window; a file could not be handed to the running\n"
         "     window; /convert: SOURCE is not a document, or its data is damaged (nothing\n"
         "     is written; the damage is named on standard error)\n"
         "  2  /convert: the save failed\n";
}

int DefaultBoxAnswer(UINT type) { return qv::win::DefaultBoxAnswer(type); }

void InstallHeadlessMessageBoxes() {
  // The handler captures nothing, so it can be called at any later time. A box "Save" with the
  // text "Disk full" gives the line "Message box: Save: Disk full".
  qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &box) {
    std::string line = "Message box: " + ZEL::String::FromStdWString(box.caption).ToUtf8() + ": " +
                       ZEL::String::FromStdWString(box.text).ToUtf8();
    // The text goes in as an argument, not as the format, because it may hold percent signs.
    std::fprintf(stderr, "%s\n", line.c_str());
    BootLogMilestone(line.c_str());
    return DefaultBoxAnswer(box.type);
  });
}
