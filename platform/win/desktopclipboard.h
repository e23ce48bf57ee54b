// Whether a clipboard read is another program's: the desktop's readers come at any moment.
#pragma once

namespace qv::win {

// Reads made while a DesktopClipboardRead lives are another program's (the desktop asked for
// a format the store offered); a renderer that would stop to ask the user something renders
// with what it has instead: the read may come at any moment (a clipboard manager), unrelated
// to what the user is doing.
class DesktopClipboardRead {
 public:
  DesktopClipboardRead();
  ~DesktopClipboardRead();
  DesktopClipboardRead(const DesktopClipboardRead &) = delete;
  DesktopClipboardRead &operator=(const DesktopClipboardRead &) = delete;
};
// True while a DesktopClipboardRead lives (on any thread: the owner renders on its own).
bool ClipboardReadForDesktop();

}  // namespace qv::win
