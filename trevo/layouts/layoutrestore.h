// The working half of the named window layouts: what a layout captures of the active
// document (its windows as "Text" lines, its settings messages as hex text of a no-share
// object stream) and how a restore turns those values back into window messages.
//
// Stored values are input: the line reader stops at a line of another version or with an
// empty type, the hex reader at the first character that is not a hex digit, and a stream
// replay makes objects only of message classes (any other class id ends it). Every message
// a restore sends carries flag 1, so no macro records it.
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "platform/vek/vek.h"
#include "utility/text/zelstring.h"

namespace Layout {

// Message ids of the window and settings messages a layout captures and restores.
inline constexpr DWORD kOpenCloseFlags = 0x100021;
inline constexpr DWORD kPlacementFlags = 0x100029;
inline constexpr DWORD kNotRecorded = 1;
inline constexpr DWORD kRestoreCommand = 0xF120;  // SC_RESTORE
// The format word of the stored streams, least significant byte first: "AAAA1555".
inline constexpr DWORD kStreamFormat = 0x5515AAAA;
inline constexpr const char16_t *kEmptyStreamHex = u"AAAA1555";

// A number in decimal, as the stored values write numbers.
std::u16string DecimalText(unsigned long long value);

// The text form of a window type (message factory, kind 2) and its reverse; the program's
// use the framework's factory. A type text never holds a tab or line break.
struct TypeText {
  std::function<ZEL::String(DWORD)> toText;
  std::function<bool(const ZEL::String &, DWORD *)> toId;
  static TypeText Framework();
};

// One captured window.
struct WinInfo {
  uint64_t mWinId = 0;  // type low, instance high
  DWORD mWinState = 0;  // show command when visible, else 0
  RECT mWinRect{};      // normal position
  DWORD mFlags = 0;
  DWORD mPositionWindowExFlags = 0;  // 1 docked, 2 floating; 0 (version 1) sent as 1

  DWORD Type() const { return DWORD(mWinId); }
  DWORD Instance() const { return DWORD(mWinId >> 32); }
  // Appends the version-2 line, ended by a line feed; E_FAIL (nothing written) when the
  // type has no text form.
  HRESULT WriteLine(std::u16string &out, const TypeText &types) const;
};

// The window types that are mini windows.
bool IsMiniWindowType(DWORD type);

// The lines of a "Text" value: each window of a version-1 or -2 line, up to the first line
// of another version, with an empty type or that does not parse. Types below 0x10000 are
// left out.
std::vector<WinInfo> ReadTextLines(const ZEL::String &text, const TypeText &types);
// The lines of the windows, in the order given.
ZEL::String WriteTextLines(const std::vector<WinInfo> &windows, const TypeText &types);

// The bytes of hex text: pairs of hex digits up to the first other character; a last
// single digit is dropped.
std::vector<BYTE> HexToBytes(const ZEL::String &hex);

// Whether objects of a class id may be made from a stored stream; the program's accepts the
// message classes of the class registry.
using MessageClassTest = std::function<bool(DWORD classId)>;
MessageClassTest RegisteredMessageClasses();

// Replays the messages of a stored stream's bytes: after the format word, each object that
// is a message gets flag 1 and goes to handle; a null or non-message object is skipped. Stops
// at a short or damaged stream, a wrong format word, or a class that is not a message
// class. The number of messages handled.
size_t ReplayMessageStream(const std::vector<BYTE> &bytes, const MessageClassTest &isMessageClass,
                           const std::function<void(IMessage *)> &handle);

// Writes the format word, then each object, into hex text of a no-share stream.
class MessageStreamWriter {
 public:
  MessageStreamWriter();
  ~MessageStreamWriter();
  MessageStreamWriter(const MessageStreamWriter &) = delete;
  MessageStreamWriter &operator=(const MessageStreamWriter &) = delete;
  // The stream's result; 1 for a null object.
  HRESULT Write(IUnknown *object);
  ZEL::String HexText();

 private:
  struct Impl;
  Impl *m_impl;
};

// ---- Capture

// The values a capture stores beside the description; an empty string is not stored.
struct CapturedValues {
  ZEL::String text, vertSplitHex, binHex;
};

// What a capture reads: the active document's windows and its settings registrar.
struct CaptureSource {
  bool hasDocument = false;  // the document answers its automation face
  ISettingsRegistrar *registrar = nullptr;
  std::vector<WinInfo> windows;  // in collection order (top MDI child first, floating last)
  TypeText types;
};

// The values of a layout with the options (Layout::LayoutOptions bits).
CapturedValues CaptureLayout(DWORD options, const CaptureSource &source);

// ---- Restore

// What a restore acts on: the active document and the application around it.
class RestoreTarget {
 public:
  virtual ~RestoreTarget() = default;
  // The document's automation face is there.
  virtual bool HasDocument() = 0;
  virtual void SetCloseWithLastView(bool on) = 0;
  virtual void DestroyDocumentContextWindows() = 0;
  virtual void HideFloatingFrames() = 0;
  // A message to the document's handler.
  virtual void HandleMessage(IMessage *message) = 0;
  virtual void ArrangeIcons() = 0;
  // Document+40 (begin) and Document+41 (end) to the application.
  virtual void Notify(bool begin) = 0;
};

// The stored values of one layout, as the restore reads them.
struct StoredLayout {
  bool found = false;  // the description is there
  DWORD options = 0;
  ZEL::String text, binHex, vertSplitHex;
};

// Makes the window messages of a restore: id, flags, the window id and the values.
using WindowMessageMaker = std::function<CComPtr<IMessage>(DWORD id, DWORD flags, const WinInfo &)>;
WindowMessageMaker FrameworkWindowMessages();

struct RestoreServices {
  TypeText types;
  MessageClassTest isMessageClass;
  WindowMessageMaker makeMessage;
};

// Restores a layout through target; the document's closing with its last view is off while
// the messages go and on again afterwards, also on an exception.
void RestoreLayout(const StoredLayout &layout, RestoreTarget &target,
                   const RestoreServices &services);

}  // namespace Layout
