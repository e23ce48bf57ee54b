/*
 * Turns a document's open windows into a stored layout and back. CaptureLayout writes one text
 * line per window and collects the registrar's messages into hex streams; RestoreLayout reads the
 * lines, sends window messages to the target for each, and then replays the streams through
 * ReplayMessageStream. Both directions depend on the same field order, option bits and leading
 * stream word, so a change on one side needs its match on the other. The readers stop at the first
 * malformed line or object and keep what they had read by then. Type names, message classes and
 * message making come in as functions, so the parsers can run with substitutes for the framework.
 */
#include "trevo/layouts/layoutrestore.h"

#include <cstring>
#include <streambuf>

#include "framework/messagerecord.h"
#include "framework/views/placement.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/unknown_impl.h"
#include "platform/owl/geometry.h"
#include "storage/persist.h"
#include "storage/streambuffer.h"
#include "trevo/commands/docuserinterface.h"
#include "utility/diagnostics/trace_groups.h"

namespace Layout {

// Takes digits from the low end and puts each in front: 305 grows as "5", "05", "305". The loop
// tests after its body, so 0 gives "0" and not an empty text.
std::u16string DecimalText(unsigned long long value) {
  std::u16string text;
  do {
    text.insert(text.begin(), char16_t(u'0' + value % 10));
    value /= 10;
  } while (value);
  return text;
}

namespace {

constexpr GUID kMiniWindowSpaceGuid = qv::MakeGuid("{8EC8BD85-CBC1-42DF-A8CF-85021979A2CE}");

// The negation is done on a widened unsigned value, so the lowest LONG, -2147483648, comes out
// right although its positive counterpart does not fit a LONG.
std::u16string SignedDecimal(LONG value) {
  return value < 0 ? u"-" + DecimalText(0ull - (unsigned long long)(long long)value)
                   : DecimalText((unsigned long long)value);
}

// A reader over one line of text.
class LineReader {
 public:
  explicit LineReader(std::u16string_view line) : m_line(line) {}
  void SkipSpaces() {
    while (m_pos < m_line.size() && m_line[m_pos] == u' ') ++m_pos;
  }
  // A decimal number, signed when allowed; false when there is none or it overflows.
  bool Number(long long &value, bool allowSign) {
    SkipSpaces();
    bool negative = false;
    // At most one sign is taken, and a plus is accepted though SignedDecimal does not write one.
    if (allowSign && m_pos < m_line.size() && (m_line[m_pos] == u'-' || m_line[m_pos] == u'+'))
      negative = m_line[m_pos++] == u'-';
    const size_t start = m_pos;
    long long v = 0;
    while (m_pos < m_line.size() && m_line[m_pos] >= u'0' && m_line[m_pos] <= u'9') {
      v = v * 10 + (m_line[m_pos++] - u'0');
      // Tested after each digit, which keeps v within 32 bits before the next multiplication, so
      // the long long cannot overflow however long the digit run is. 4294967295 passes and
      // 4294967296 is refused.
      if (v > 0xFFFFFFFFll) return false;
    }
    // A lone sign or an empty rest is no number. The caller's value stays untouched, but the
    // position is not set back, so a failed read ends the use of the line.
    if (m_pos == start) return false;
    value = negative ? -v : v;
    return true;
  }
  bool Unsigned(DWORD &value) {
    long long v = 0;
    // With signs not allowed, "-1" stops at the minus, finds no digit and fails instead of
    // wrapping to a large value.
    if (!Number(v, false)) return false;
    value = DWORD(v);
    return true;
  }
  bool Signed(LONG &value) {
    long long v = 0;
    // Number lets through magnitudes up to 0xFFFFFFFF, so the narrower LONG range is checked here
    // before the cast.
    if (!Number(v, true) || v > 0x7FFFFFFFll || v < -0x80000000ll) return false;
    value = LONG(v);
    return true;
  }
  // The text up to the tab (the tab is passed over); false without a tab.
  bool UpToTab(std::u16string &text) {
    // A type text may hold spaces, which is why a tab ends it while spaces separate the other
    // fields.
    const size_t tab = m_line.find(u'\t', m_pos);
    if (tab == std::u16string_view::npos) return false;
    text.assign(m_line.substr(m_pos, tab - m_pos));
    m_pos = tab + 1;
    return true;
  }

 private:
  // Only a view: the text it was cut from must outlive the reader, as ReadTextLines's local string
  // does.
  std::u16string_view m_line;
  size_t m_pos = 0;
};

// A read buffer over bytes held elsewhere, starting at an offset; positions count from the
// first byte, as the writer's did.
class ByteBuffer : public std::streambuf {
 public:
  // The cast only serves setg's signature; no put area is set up. The bytes are not copied and
  // must outlive the buffer.
  ByteBuffer(const BYTE *data, size_t size, size_t start) {
    char *p = reinterpret_cast<char *>(const_cast<BYTE *>(data));
    setg(p, p + start, p + size);
  }
  // The get area spans all the bytes from the outset, so this is the whole unread rest;
  // ReplayMessageStream computes its offsets from it.
  size_t Remaining() const { return size_t(egptr() - gptr()); }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override {
    // There is no output position, so a seek that does not name the input side fails.
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const off_type base = dir == std::ios_base::beg   ? 0
                          : dir == std::ios_base::cur ? gptr() - eback()
                                                      : egptr() - eback();
    const off_type to = base + off;
    // The end itself is a valid position. A target outside the bytes fails and leaves the read
    // position where it was.
    if (to < 0 || to > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + to, egptr());
    return pos_type(to);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }
};

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

bool IsMiniWindowType(DWORD type) {
  switch (type) {
    case Trevo::DocUiMsg::DvmChannelOfFrame:
    case Trevo::DocUiMsg::MiniWindow:
    case Trevo::DocUiMsg::DvmTimeOfFrame:
    case Trevo::DocUiMsg::DvmDateOfFrame:
    case Trevo::DocUiMsg::DvmChannelOfView:
    case Trevo::DocUiMsg::DvmTimeOfView:
    case Trevo::DocUiMsg::DvmDateOfView:
      return true;
    default:
      break;
  }
  // Worked out once, at the first type that is not in the list above, and then kept, a 0 included.
  // The message factory therefore has to be available before that call. The id is the space in the
  // high word and 1 in the low: space 0x8123 gives 0x81230001.
  static const DWORD registered = [] {
    WORD space = 0;
    IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
    if (!factory || FAILED(factory->GetIdSpace(kMiniWindowSpaceGuid, &space)) || !space) return 0u;
    return (DWORD(space) << 16) + 1;
  }();
  // 0 stands for a space that could not be found; without the first test a type of 0 would match
  // it.
  return registered != 0 && type == registered;
}

// Both functions fetch the factory at each call, so the object may be made before the factory
// exists. A failed lookup gives an empty text, which WriteLine refuses.
TypeText TypeText::Framework() {
  TypeText t;
  t.toText = [](DWORD id) {
    CComPtr<IZELString> text;
    IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
    if (!factory || FAILED(factory->IdToText(VEK_IDTEXT_GUID, id, &text.p)) || !text)
      return ZEL::String();
    return ZEL::String::FromInterface(text);
  };
  t.toId = [](const ZEL::String &text, DWORD *id) {
    IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
    CComPtr<IZELString> value;
    text.GetInterface(&value.p);
    return factory && SUCCEEDED(factory->TextToId(VEK_IDTEXT_GUID, value, id));
  };
  return t;
}

namespace {

// The reader ends the type at a tab and the line at a newline, and refuses an empty type, so a
// text with these would not read back.
bool ValidTypeText(const std::u16string &text) {
  if (text.empty()) return false;
  for (char16_t c : text)
    if (c == u'\t' || c == u'\n' || c == u'\r') return false;
  return true;
}

// Version, type, tab, instance, state, left, top, right, bottom, flags and position flags, in the
// order ReadTextLines takes them. A type "A" with instance 1, state 1, rectangle 10, 20, 300, 200,
// flags 0 and position flags 1 gives "2 A", a tab, then "1 1 10 20 300 200 0 1".
std::u16string LineOf(const WinInfo &w, const std::u16string &type) {
  std::u16string line = u"2 " + type + u"\t" + DecimalText(w.Instance()) + u" " +
                        DecimalText(w.mWinState) + u" " + SignedDecimal(w.mWinRect.left) + u" " +
                        SignedDecimal(w.mWinRect.top) + u" " + SignedDecimal(w.mWinRect.right) +
                        u" " + SignedDecimal(w.mWinRect.bottom) + u" " + DecimalText(w.mFlags) +
                        u" " + DecimalText(w.mPositionWindowExFlags) + u"\n";
  return line;
}

}  // namespace

HRESULT WinInfo::WriteLine(std::u16string &out, const TypeText &types) const {
  const std::u16string type = types.toText ? types.toText(Type()).ToStdWString() : u"";
  // Checked before anything is appended, so a failure leaves the output as it was.
  if (!ValidTypeText(type)) return E_FAIL;
  out += LineOf(*this, type);
  return S_OK;
}

ZEL::String WriteTextLines(const std::vector<WinInfo> &windows, const TypeText &types) {
  std::u16string text;
  // The result is passed over on purpose of the format: a window whose type has no usable text
  // gets no line, and the others are still written.
  for (const WinInfo &w : windows) w.WriteLine(text, types);
  return ZEL::String::FromStdWString(text);
}

std::vector<WinInfo> ReadTextLines(const ZEL::String &value, const TypeText &types) {
  std::vector<WinInfo> windows;
  const std::u16string text = value.ToStdWString();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    // A last line without its newline is read like the others.
    if (end == std::u16string::npos) end = text.size();
    LineReader line(std::u16string_view(text).substr(start, end - start));
    start = end + 1;
    long long version = 0;
    // An empty line has no version number either, so it ends the reading too.
    if (!line.Number(version, true) || (version != 1 && version != 2)) break;
    std::u16string typeText;
    line.SkipSpaces();
    if (!line.UpToTab(typeText) || typeText.empty()) break;
    DWORD type = 0;
    if (!types.toId || !types.toId(ZEL::String::FromStdWString(typeText), &type)) break;
    WinInfo w;
    DWORD instance = 0;
    // The fields are read strictly left to right, and the first that fails ends the reading before
    // the window is added.
    if (!line.Unsigned(instance) || !line.Unsigned(w.mWinState) || !line.Signed(w.mWinRect.left) ||
        !line.Signed(w.mWinRect.top) || !line.Signed(w.mWinRect.right) ||
        !line.Signed(w.mWinRect.bottom) || !line.Unsigned(w.mFlags))
      break;
    // Version 1 lines end at the flags; their position flags keep the value a new WinInfo has.
    // Text after the last field is ignored.
    if (version == 2 && !line.Unsigned(w.mPositionWindowExFlags)) break;
    // The instance fills the high half and the type the low: instance 2 of type 0x80070001 becomes
    // 0x0000000280070001.
    w.mWinId = uint64_t(instance) << 32 | type;
    // A type with an empty high word is dropped, but the line was well formed, so reading goes on
    // with the next one.
    if (type < 0x10000) continue;
    windows.push_back(w);
  }
  return windows;
}

// Decodes two digits at a time up to the first pair that is not hex. An odd last digit is dropped:
// "41F" gives the single byte 0x41.
std::vector<BYTE> HexToBytes(const ZEL::String &hex) {
  std::vector<BYTE> bytes;
  const std::u16string text = hex.ToStdWString();
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = HexValue(text[i]), low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) break;
    bytes.push_back(BYTE(high << 4 | low));
  }
  return bytes;
}

MessageClassTest RegisteredMessageClasses() {
  return [](DWORD classId) {
    // The general maker's class is accepted without asking the registry; any other id must yield a
    // class object with the message maker interface.
    if (classId == VEKClassIds::MessageMaker) return true;
    IVEKClassRegistry *registry = VEK::GetClassRegistry();
    CComPtr<IVEKMessageMaker> maker;
    return registry &&
           SUCCEEDED(registry->GetClassObject(classId, IID_IVEKMessageMaker,
                                              reinterpret_cast<void **>(&maker.p))) &&
           maker;
  };
}

namespace {

// Put together byte by byte, so neither the alignment of p nor the host's byte order matters.
DWORD LittleLong(const BYTE *p) {
  return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// The class id of the object that starts at p (its presence word first), as the no-share
// reader forms it; false when the bytes end first. Null objects give class 0.
bool PeekClassId(const BYTE *p, size_t size, DWORD &classId) {
  if (size < 4) return false;
  if (LittleLong(p) == 0) {
    classId = 0;
    return true;
  }
  if (size < 8) return false;
  const DWORD v = LittleLong(p + 4);
  // Zero or a set top bit means the word is already the full class id.
  if (v == 0 || (v & 0x80000000u)) {
    classId = v;
  } else if ((v >> 16) == 0x7FFF) {
    // This form carries a 16-byte GUID after the two leading words, hence 8 + 16 = 24 bytes.
    if (size < 24) return false;
    GUID g;
    memcpy(&g, p + 8, sizeof g);
    WORD space = 0;
    IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
    if (!factory || FAILED(factory->GetIdSpace(g, &space))) space = 0;
    // The GUID's space becomes the high word: 0x7FFF0003 with a GUID of space 0x8123 gives
    // 0x81230003. A GUID the factory does not know leaves just the low word.
    classId = DWORD(space) << 16 | (v & 0xFFFF);
  } else {
    classId = v & 0xFFFF;
  }
  return true;
}

}  // namespace

size_t ReplayMessageStream(const std::vector<BYTE> &bytes, const MessageClassTest &isMessageClass,
                           const std::function<void(IMessage *)> &handle) {
  if (bytes.size() < 4 || LittleLong(bytes.data()) != kStreamFormat) return 0;
  // Starts behind the format word but counts from the first byte, so the first object lies at
  // offset 4.
  ByteBuffer buffer(bytes.data(), bytes.size(), 4);
  ZEL::BinInStreamNoShare stream(&buffer);
  size_t handled = 0;
  while (buffer.Remaining() > 0) {
    const size_t offset = bytes.size() - buffer.Remaining();
    DWORD classId = 0;
    if (!PeekClassId(bytes.data() + offset, buffer.Remaining(), classId)) break;
    // Tested before ReadObject, because reading makes the object. A refused class ends the replay
    // rather than being skipped, since nothing here tells where the next object would start.
    if (classId != 0 && (!isMessageClass || !isMessageClass(classId))) break;
    CComPtr<IUnknown> object;
    if (stream.ReadObject(&object.p) != S_OK) break;
    // A reader that took nothing has stopped.
    if (bytes.size() - buffer.Remaining() == offset) break;
    // Null objects and objects that are not messages have used up their bytes, so the loop goes on
    // without counting them.
    if (!object) continue;
    CComPtr<IMessage> message;
    if (FAILED(object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p))) ||
        !message)
      continue;
    CComPtr<IModifyMessage> modify;
    // The flag is set before the handler sees the message; a message without this interface is
    // handed over as it is.
    if (SUCCEEDED(
            message->QueryInterface(IID_IModifyMessage, reinterpret_cast<void **>(&modify.p))) &&
        modify)
      modify->AddFlags(kNotRecorded);
    handle(message);
    ++handled;
  }
  return handled;
}

namespace {

// A message writes its key object as a shared object: in a no-share stream it is written in
// full, as the reader's shared read takes it.
class MessageOutStream final : public ZEL::BinOutStreamNoShare {
 public:
  using BinOutStreamNoShare::BinOutStreamNoShare;
  STDMETHODIMP WriteSharedObjectUnknown(IUnknown *object) override {
    return WriteObjectUnknown(object);
  }
};

}  // namespace

struct MessageStreamWriter::Impl {
  // Declared before the stream, which is constructed on its address and destroyed first.
  ZEL::HexStringStreamBuf buffer;
  MessageOutStream stream{&buffer};
};

MessageStreamWriter::MessageStreamWriter() : m_impl(new Impl) {
  // Goes straight into the buffer ahead of any object, so the hex text is not empty even when no
  // message was written. Replay checks the first four bytes before it reads on.
  const BYTE word[4] = {0xAA, 0xAA, 0x15, 0x55};
  m_impl->buffer.sputn(reinterpret_cast<const char *>(word), 4);
}

MessageStreamWriter::~MessageStreamWriter() { delete m_impl; }

HRESULT MessageStreamWriter::Write(IUnknown *object) {
  // Lets callers pass a failed lookup straight in: nothing is written, and WriteViewSetting takes
  // the result as a reason to fall back.
  if (!object) return S_FALSE;
  return m_impl->stream.WriteObjectUnknown(object);
}

ZEL::String MessageStreamWriter::HexText() { return m_impl->buffer.HexText(); }

// ---- Capture

namespace {

// Single bits tested against a layout's options: 5, for example, asks for window positions and
// channel heights.
constexpr DWORD kWindowPositions = 1, kMiniwindows = 2, kChannelHeights = 4, kSplitBar = 8,
                kCompression = 16;

// Null covers a missing registrar, a missing key and a failed lookup alike, so callers test only
// the result.
CComPtr<IUnknown> Latest(ISettingsRegistrar *registrar, ISettingsRegistrarKey *key) {
  CComPtr<IUnknown> object;
  if (registrar && key && FAILED(registrar->Lookup(key, &object.p))) object.Release();
  return object;
}

CComPtr<ISettingsRegistrarKey> KeyOf(DWORD id, DWORD type, DWORD instance, const GUID *guid) {
  CComPtr<ISettingsRegistrarKey> key;
  if (IKeyFactory *keys = VEK::GetKeyFactory())
    if (FAILED(keys->CreateKeyWith2(id, type, instance, guid, &key.p))) key.Release();
  return key;
}

// The registrar's latest message of the message id alone; 1 when it has none.
HRESULT WriteRegisteredMessage(ISettingsRegistrar *registrar, DWORD id,
                               MessageStreamWriter &stream) {
  CComPtr<ISettingsRegistrarKey> key;
  if (IKeyFactory *keys = VEK::GetKeyFactory())
    if (FAILED(keys->CreateKey(id, 0, &key.p))) key.Release();
  CComPtr<IUnknown> message = Latest(registrar, key);
  if (!message) return S_FALSE;
  return stream.Write(message);
}

// The view's own message (view type Framework+2, instance 1), else the id's latest.
void WriteViewSetting(ISettingsRegistrar *registrar, DWORD id, MessageStreamWriter &stream) {
  CComPtr<IUnknown> message = Latest(registrar, KeyOf(id, VEKIds::Framework_2(), 1, nullptr));
  if (!message || stream.Write(message) != S_OK) WriteRegisteredMessage(registrar, id, stream);
}

// The window type and instance, the first two values of a window message's record.
bool WindowOfMessage(IMessage *message, DWORD &type, DWORD &instance) {
  // Both values are read into locals first, so a short record leaves the caller's type and
  // instance unchanged.
  const Trevo::RecordReader in(message);
  DWORD first = 0, second = 0;
  if (!in.U32(0, &first) || !in.U32(1, &second)) return false;
  type = first;
  instance = second;
  return true;
}

CComPtr<IUnknown> GetWindowPositionMessage(ISettingsRegistrar *registrar, DWORD type,
                                           DWORD instance) {
  // The extended message wins; the plain one counts only for a window that has no extended one.
  CComPtr<IUnknown> found =
      Latest(registrar, KeyOf(VEKPlacement::PositionWindowEx, type, instance, &VEKPlacement::WindowKeySpace));
  if (!found) found = Latest(registrar, KeyOf(VEKPlacement::PositionWindow, type, instance, &VEKPlacement::WindowKeySpace));
  return found;
}

}  // namespace

CapturedValues CaptureLayout(DWORD options, const CaptureSource &source) {
  CapturedValues values;
  // Here all the texts stay empty, whereas a document without a registrar still gets the stream's
  // leading word in binHex.
  if (options == 0 || !source.hasDocument) return values;
  MessageStreamWriter bin;
  ISettingsRegistrar *registrar = source.registrar;
  if (registrar) {
    if ((options & kWindowPositions) && !source.windows.empty()) {
      // Reversed, so the source's first window is written last and is the last to be restored.
      const std::vector<WinInfo> lines(source.windows.rbegin(), source.windows.rend());
      values.text = WriteTextLines(lines, source.types);
      if (options & kChannelHeights) {
        MessageStreamWriter heights;
        // One message per window in line order. The key takes only the low 16 bits of the
        // instance, so 0x00010002 looks up 2; a window without stored heights adds nothing.
        for (const WinInfo &w : lines)
          heights.Write(Latest(registrar, KeyOf(VEKIds::SetChannelHeights, w.Type(),
                                                w.Instance() & 0xFFFF, nullptr)));
        values.vertSplitHex = heights.HexText();
      }
    }
    if (options & kSplitBar) WriteViewSetting(registrar, VEKIds::PositionSplitBar, bin);
    if (options & kChannelHeights) WriteViewSetting(registrar, VEKIds::SetChannelHeights, bin);
    if (options & kCompression) {
      WriteRegisteredMessage(registrar, VEKIds::SetLeftXCompression, bin);
      WriteRegisteredMessage(registrar, VEKIds::SetRightXCompression, bin);
    }
    // Collected apart because the enumeration's order is not relied on: written as open/close,
    // view state, position, they replay in that order, so a window is opened before it is placed.
    std::vector<CComPtr<IMessage>> openClose, viewState, position;
    // The registrar enumerates by the space of the messages' ids: that of the window messages.
    const WORD space = WORD(VEKIds::OpenCloseWindow >> 16);
    CComPtr<IEnumUnknown> items;
    if ((options & kMiniwindows) && SUCCEEDED(registrar->EnumMessages(space, &items.p)) && items) {
      for (;;) {
        CComPtr<IUnknown> item;
        ULONG fetched = 0;
        if (items->Next(1, &item.p, &fetched) != S_OK || !fetched) break;
        CComPtr<IMessage> message;
        if (!item ||
            FAILED(item->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p))) ||
            !message)
          continue;
        DWORD id = 0, type = 0, instance = 0;
        message->GetId(&id);
        if (!WindowOfMessage(message, type, instance) || !IsMiniWindowType(type)) continue;
        if (id == VEKPlacement::PositionWindowEx || id == VEKPlacement::PositionWindow) {
          CComPtr<IUnknown> latest = GetWindowPositionMessage(registrar, type, instance);
          CComPtr<IMessage> latestMessage;
          DWORD latestId = 0;
          // Both kinds of position message may be stored for one window. Only the kind the lookup
          // prefers is kept, so a plain position is dropped where an extended one exists.
          if (latest &&
              SUCCEEDED(latest->QueryInterface(IID_IMessage,
                                               reinterpret_cast<void **>(&latestMessage.p))) &&
              latestMessage && SUCCEEDED(latestMessage->GetId(&latestId)) && latestId == id)
            position.push_back(message);
        } else if (id == VEKIds::OpenCloseWindow) {
          openClose.push_back(message);
        } else if (id == VEKPlacement::SetViewState) {
          viewState.push_back(message);
        }
      }
    }
    for (auto *list : {&openClose, &viewState, &position})
      for (const CComPtr<IMessage> &m : *list) bin.Write(m);
  }
  values.binHex = bin.HexText();
  return values;
}

// ---- Restore

namespace {

// Switches the document's closing with its last view back on however the restore ends.
class ClosingGuard {
 public:
  explicit ClosingGuard(RestoreTarget &target) : m_target(target) {
    m_target.SetCloseWithLastView(false);
  }
  ~ClosingGuard() { m_target.SetCloseWithLastView(true); }
  // A copy's destructor would switch the closing back on while the restore is still running.
  ClosingGuard(const ClosingGuard &) = delete;
  ClosingGuard &operator=(const ClosingGuard &) = delete;

 private:
  RestoreTarget &m_target;
};

void Send(RestoreTarget &target, const RestoreServices &services, DWORD id, DWORD flags,
          const WinInfo &w) {
  // Without a maker, or when it gives null, the message is left out and the restore carries on.
  if (!services.makeMessage) return;
  CComPtr<IMessage> message = services.makeMessage(id, flags, w);
  if (message) target.HandleMessage(message);
}

}  // namespace

WindowMessageMaker FrameworkWindowMessages() {
  return [](DWORD id, DWORD flags, const WinInfo &w) {
    CComPtr<IMessage> message;
    IVEKMessageMaker *maker = VEKMessageMaker::Get();
    if (!maker) return message;
    // Keyed by window type and instance in the same key space GetWindowPositionMessage looks in.
    CComPtr<ISettingsRegistrarKey> key = KeyOf(id, w.Type(), w.Instance(), &VEKPlacement::WindowKeySpace);
    if (id == VEKPlacement::PositionWindowEx) {
      // type, instance, rectangle, kind
      Trevo::RecordWriter record;
      // Position flags of 0 are sent as kind 1.
      record.U32(w.Type(), VEKARG_ID)
          .U32(w.Instance())
          .Rect(w.mWinRect)
          .U32(w.mPositionWindowExFlags ? w.mPositionWindowExFlags : 1);
      maker->MakeMessage(id, flags, 0, key, record.Data(), &message.p);
    } else {
      // type, instance, value
      Trevo::RecordWriter record;
      // Any state other than 0 opens the window, so 3 is sent as 1; every other id that comes here
      // carries the restore command instead.
      record.U32(w.Type(), VEKARG_ID)
          .U32(w.Instance())
          .U32(id == VEKIds::OpenCloseWindow ? (w.mWinState != 0 ? 1 : 0) : kRestoreCommand);
      maker->MakeMessage(id, flags, 0, key, record.Data(), &message.p);
    }
    return message;
  };
}

void RestoreLayout(const StoredLayout &layout, RestoreTarget &target,
                   const RestoreServices &services) {
  target.Notify(true);
  if (target.HasDocument()) {
    // Set up before windows are destroyed or hidden below, as that could take away the last view
    // and close the document in the middle of the restore.
    ClosingGuard closing(target);
    if (!layout.found) return;
    if (layout.options & kMiniwindows) target.DestroyDocumentContextWindows();
    if (layout.options & kWindowPositions) target.HideFloatingFrames();
    for (const WinInfo &w : ReadTextLines(layout.text, services.types)) {
      // Sent for closed windows too, as state 0 has to close one that is open now. Only open
      // windows go on to the view state and the position.
      Send(target, services, VEKIds::OpenCloseWindow, kOpenCloseFlags, w);
      if (w.mWinState == 0) continue;
      namespace g = utl::trace::groups;
      UTL_TRACE(g::TrevoLayoutManager, utl::trace::kLevelInfo, "Restoring Window:");
      UTL_TRACE(g::TrevoLayoutManager, utl::trace::kLevelInfo,
                "Windows Info: WinInfo \r\nmWinId =  "
                    << w.mWinId << "\r\nmWinState = " << w.mWinState
                    << "\r\nmWinRect = " << owl::TRect(w.mWinRect) << "\r\nmFlags = " << w.mFlags
                    << "\r\nmPositionWindowExFlags = " << w.mPositionWindowExFlags << "\r\n");
      Send(target, services, VEKPlacement::SetViewState, kPlacementFlags, w);
      Send(target, services, VEKPlacement::PositionWindowEx, kPlacementFlags, w);
    }
    const auto handle = [&target](IMessage *m) { target.HandleMessage(m); };
    // The streams come after the windows from the text lines, so their settings reach windows that
    // have already been asked to open. Channel heights per window are replayed last.
    ReplayMessageStream(HexToBytes(layout.binHex), services.isMessageClass, handle);
    ReplayMessageStream(HexToBytes(layout.vertSplitHex), services.isMessageClass, handle);
  }
  target.ArrangeIcons();
  target.Notify(false);
}

}  // namespace Layout
