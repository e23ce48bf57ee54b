/*
 * Keeps how a document's channels are drawn and named: one ChannelDisplayInfo record per channel,
 * a title array, ranges saved by key and the view-wide switches. Channels without an entry are
 * answered from the colour palette and default names, while stores grow the arrays up to
 * channelLimit. The stream readers accept several older layouts, and the writers produce one
 * layout whose field order the readers must match. SendDifferences compares two settings objects
 * and sends messages for what differs. The COM methods at the end work on the same fields and
 * answer HRESULT codes.
 */
#include "data/settings/displayinfo.h"

#include <algorithm>
#include <boost/property_tree/info_parser.hpp>
#include <cctype>
#include <optional>
#include <sstream>
#include <vector>

#include "data/recording/channelnames.h"
#include "data/settings/palette.h"
#include "data/settings/settingsstream.h"
#include "utility/xzel.h"

namespace pt = boost::property_tree;

namespace {

// Only the pointer is kept; nothing here deletes the maker. While it is null, SendDifferences
// answers E_FAIL without sending anything.
DisplayMessageMaker *g_maker = nullptr;

using SettingsStream::GetByte;
using SettingsStream::GetDouble;
using SettingsStream::ReadCount;
using SettingsStream::WriteCount;

// Exact comparison of the doubles, with no tolerance: the smallest change of a limit counts as a
// new range.
bool SameRange(const ChannelDisplayInfo &a, const ChannelDisplayInfo &b) {
  return a.top == b.top && a.bottom == b.bottom;
}

}  // namespace

void SetDisplayMessageMaker(DisplayMessageMaker *maker) { g_maker = maker; }
DisplayMessageMaker *GetDisplayMessageMaker() { return g_maker; }

// Text of up to 31 characters comes back whole; a 40-character title keeps its first 31.
ZEL::String CutToStr31(const ZEL::String &text) {
  return text.Length() <= 31 ? text : ZEL::String(text.c_str(), 31);
}

// ---- ChannelDisplayInfo

ChannelDisplayInfo::ChannelDisplayInfo(UINT channel) {
  const ColourPalette &palette = ColourPalette::Get();
  paletteIndex = palette.DefaultTraceIndex(channel);
  colour = palette.TraceColour(paletteIndex);
}

// Looks the index up in the palette at each call and ignores the stored colour field, so the
// answer follows the palette.
COLORREF ChannelDisplayInfo::PaletteColour() const {
  return ColourPalette::Get().TraceColour(paletteIndex);
}

// Index and colour change together. SameDisplay compares the colour but not the index, so an index
// set without its colour would go unnoticed there.
void ChannelDisplayInfo::SetPaletteIndex(WORD i) {
  paletteIndex = i;
  colour = PaletteColour();
}

// A missing entry, or one whose text is not an integer, counts as 0.
int ChannelDisplayInfo::InterpType() const {
  return extras.get_optional<int>("InterpType").value_or(0);
}

void ChannelDisplayInfo::SetInterpType(int value) { extras.put("InterpType", value); }

// Both limits live in the extras tree, so they are saved with the record's extras text and a
// change to them makes SameDisplay answer false.
void ChannelDisplayInfo::SetBackupScale(double topValue, double bottomValue) {
  extras.put("BackupScale.top", topValue);
  extras.put("BackupScale.bottom", bottomValue);
}

// All or nothing: if either limit is missing or unreadable, the answer is false and both outputs
// keep what the caller had in them.
bool ChannelDisplayInfo::BackupScale(double &topValue, double &bottomValue) const {
  const auto t = extras.get_optional<double>("BackupScale.top");
  const auto b = extras.get_optional<double>("BackupScale.bottom");
  if (!t || !b) return false;
  topValue = *t;
  bottomValue = *b;
  return true;
}

// Decides whether SendDifferences reports a channel. Comparing the extras brings in the
// interpolation type and the backup scale too.
bool ChannelDisplayInfo::SameDisplay(const ChannelDisplayInfo &other) const {
  return colour == other.colour && drawFlag == other.drawFlag && style == other.style &&
         SameRange(*this, other) && extras == other.extras;
}

ZEL::String ChannelDisplayInfo::ExtrasText() const {
  std::ostringstream text;
  pt::write_info(text, extras, pt::info_writer_settings<char>(' ', 4));
  return ZEL::String::FromUtf8(text.str());
}

// Turns the saved INFO text back into a tree. Empty text and a bare pair of braces give an empty
// tree without running the parser. Malformed text makes read_info throw, and the exception passes
// through Read to its caller.
pt::ptree ChannelDisplayInfo::ParseExtras(const ZEL::String &text) {
  const std::string utf8 = text.ToUtf8();
  pt::ptree tree;
  if (utf8.empty() || utf8 == "{\n}\n") return tree;
  // The reader opens the file a directive names: no directive is accepted.
  unsigned long line = 1;
  // Looks at the first non-blank character of each line, since that is where the INFO format takes
  // a directive. A '#' further along, as in "name a#b", passes. The scan must finish before
  // read_info runs, because the parser would act on an include as it meets it.
  for (size_t at = 0; at < utf8.size(); ++line) {
    size_t end = utf8.find('\n', at);
    if (end == std::string::npos) end = utf8.size();
    size_t i = at;
    while (i < end && (unsigned char)utf8[i] < 128 && std::isspace((unsigned char)utf8[i])) ++i;
    if (i < end && utf8[i] == '#')
      throw pt::info_parser_error("directive refused: unreadable settings text", "", line);
    // Steps over the newline. After a last line without one, this is one past the size, which
    // still ends the loop.
    at = end + 1;
  }
  std::istringstream in(utf8);
  pt::read_info(in, tree);
  return tree;
}

// Reads one record in any of its layouts. Version 0 has colour, draw flag and style; version 1
// adds the range and the extras; version 2 adds the palette index. Streams of a format before 14
// carry no version word and count as version 0. A failed stream is not reported here, so the
// caller must test Good() before using the record.
void ChannelDisplayInfo::Read(ZEL::BinIStream &in) {
  WORD version = 0;
  if (in.FormatVersion() >= 14) version = in.GetShort();
  // Tested before the version check, so that a stream that has ended is not mistaken for a newer
  // record.
  if (!in.Good()) return;
  if (version > kRecordVersion) throw XZEL(kErrSettingsNewerVersion);
  colour = in.GetLong();
  drawFlag = in.GetLong();
  style = in.GetLong();
  if (version >= 1) {
    top = GetDouble(in);
    bottom = GetDouble(in);
    ZEL::String text;
    in.ReadString(text);
    if (!in.Good()) return;
    extras = ParseExtras(text);
  }
  // Version 1 stored only a colour, so the nearest palette entry supplies the index; the colour
  // itself stays as read.
  if (version == 1) paletteIndex = ColourPalette::Get().NearestTraceColourIndex(colour);
  if (version >= 2) {
    // From version 2 on the index decides: the colour read above is replaced by the palette's
    // colour for that index.
    paletteIndex = in.GetShort();
    colour = PaletteColour();
  }
}

// The field order must match Read. The colour is still written, although Read replaces it through
// the index, because the layout keeps a place for it.
void ChannelDisplayInfo::Write(ZEL::BinOStream &out) const {
  out.PutShort(kRecordVersion);
  out.PutLong(colour);
  out.PutLong(drawFlag);
  out.PutLong(style);
  out.WriteDouble(top);
  out.WriteDouble(bottom);
  out.WriteString(ExtrasText());
  out.PutShort(paletteIndex);
}

// ---- TrevoDisplayInfo

TrevoDisplayInfo::TrevoDisplayInfo(DWORD n)
    : numChannels(n), graticuleColour(ColourPalette::Get().DefaultGraticuleColour()) {
  ResetDisplayDefaults(n);
}

// The interface bases are constructed afresh and Assign leaves m_faceRefs alone, so the copy does
// not take over the other object's reference count.
TrevoDisplayInfo::TrevoDisplayInfo(const TrevoDisplayInfo &other)
    : ItfTrevoDisplaySettings(),
      ChannelSettingsIntf(),
      IChannelDisplaySettings2(),
      IZELTrevoDisplaySettings(),
      numChannels(other.numChannels),
      graticuleColour(other.graticuleColour) {
  Assign(other);
}

// Copies the settings field by field, so a new field must be added here as well or copies will
// lose it.
void TrevoDisplayInfo::Assign(const TrevoDisplayInfo &other) {
  if (this == &other) return;
  channelInfos = other.channelInfos;
  channelTitles = other.channelTitles;
  numChannels = other.numChannels;
  savedRanges = other.savedRanges;
  cursorStyle = other.cursorStyle;
  graticuleStyle = other.graticuleStyle;
  graticuleColour = other.graticuleColour;
  colour2 = other.colour2;
  timeFormat = other.timeFormat;
  value2 = other.value2;
  commentFlags = other.commentFlags;
  linesBetweenBlocks = other.linesBetweenBlocks;
  switch1 = other.switch1;
  graticuleShown = other.graticuleShown;
  switch2 = other.switch2;
  switch3 = other.switch3;
  displayDate = other.displayDate;
  backgroundColour = other.backgroundColour;
  text1 = other.text1;
  channelLimit = other.channelLimit;
}

// Sizes both arrays to n and resets the view switches. The saved ranges, timeFormat, text1 and
// channelLimit are not touched. The comment flags start with bits 31, 30 and 29 set.
void TrevoDisplayInfo::ResetDisplayDefaults(DWORD n) {
  channelInfos.SetSize(n);
  channelTitles.SetSize(n);
  numChannels = n;
  cursorStyle = 0;
  graticuleStyle = 0;
  graticuleColour = ColourPalette::Get().DefaultGraticuleColour();
  colour2 = 0;
  value2 = 1;
  commentFlags = 0xE0000000u;
  linesBetweenBlocks = true;
  switch1 = true;
  graticuleShown = true;
  switch2 = false;
  switch3 = false;
  displayDate = true;
  backgroundColour = 0x00FFFFFF;
}

// The title array never shrinks here, so lowering the count and raising it again brings the old
// titles back. The display records are not resized; ChannelInfo adds them when they are asked for.
void TrevoDisplayInfo::SetNumChannels(DWORD n) {
  // Titles grow only as far as channel numbers may; names beyond are the defaults.
  const DWORD titles = std::min(n, channelLimit);
  if (channelTitles.GetCount() < titles) channelTitles.SetSize(titles);
  numChannels = n;
}

void TrevoDisplayInfo::SetChannelLimit(DWORD documentChannels) {
  channelLimit = std::max(documentChannels, kMinChannelLimit);
}

// Must run before an array grows. A channel of -1 arrives as 0xFFFFFFFF: it is refused here,
// before channel + 1 could wrap to 0 and shrink the array.
void TrevoDisplayInfo::CheckGrowth(UINT i) const {
  if (i >= channelLimit) throw XZEL(E_INVALIDARG);
}

// Asking for a missing channel creates it, along with those below it, or throws beyond
// channelLimit. Growing can move the entries, so a reference from an earlier call must not be kept
// across this one.
ChannelDisplayInfo &TrevoDisplayInfo::ChannelInfo(UINT channel) {
  if (channel >= channelInfos.GetCount()) {
    CheckGrowth(channel);
    channelInfos.SetSize(channel + 1);
  }
  return channelInfos.GetMutable(channel);
}

ChannelDisplayInfo &TrevoDisplayInfo::ChannelInfoForWrite(UINT i) { return ChannelInfo(i); }

// The copy comes first because ChannelInfoForWrite may grow the array and move the entry that info
// refers to.
void TrevoDisplayInfo::StoreChannelInfo(UINT i, const ChannelDisplayInfo &info) {
  const ChannelDisplayInfo copy(info);  // info may live in this block
  ChannelDisplayInfo &entry = ChannelInfoForWrite(i);
  entry.colour = copy.colour;
  entry.drawFlag = copy.drawFlag;
  entry.style = copy.style;
  entry.top = copy.top;
  entry.bottom = copy.bottom;
  entry.paletteIndex = copy.paletteIndex;
  entry.extras = copy.extras;
}

void TrevoDisplayInfo::StoreChannelTitle(UINT i, const ZEL::String &title) {
  if (i >= channelTitles.GetCount()) {
    CheckGrowth(i);
    channelTitles.SetSize(i + 1);
  }
  channelTitles.SetAt(i, title);
}

// Any nonzero value is stored as 1. Only existing entries change; channels added later start with
// their own default.
void TrevoDisplayInfo::SetAllDrawFlags(DWORD value) {
  const DWORD flag = value ? 1 : 0;
  for (UINT i = 0; i < channelInfos.GetCount(); ++i) channelInfos.GetMutable(i).drawFlag = flag;
}

int TrevoDisplayInfo::InterpType(UINT i) const {
  return i < channelInfos.GetCount() ? channelInfos[i].InterpType() : 0;
}

void TrevoDisplayInfo::SetBackupScale(UINT i, double top, double bottom) {
  ChannelInfoForWrite(i).SetBackupScale(top, bottom);
}

// Beyond the stored titles the default name is used. Numbers above 0x7FFFFFFF do not fit INT32 and
// all become -1, so a caller's LONG -5, arriving as 0xFFFFFFFB, asks for the name of channel -1.
ZEL::String &TrevoDisplayInfo::ChannelTitle(ZEL::String &out, UINT channel) const {
  if (channel < channelTitles.GetCount())
    out = channelTitles[channel];
  else
    out = DefaultChannelName(channel > 0x7FFFFFFFu ? -1 : INT32(channel));
  return out;
}

// Answers the palette's colour for the entry's index, not the stored colour field. Without an
// entry the channel number itself serves as the index.
COLORREF &TrevoDisplayInfo::ChannelColour(COLORREF &out, UINT channel) const {
  out = channel < channelInfos.GetCount() ? channelInfos[channel].PaletteColour()
                                          : ColourPalette::Get().TraceColour(channel);
  return out;
}

COLORREF &TrevoDisplayInfo::DarkBackgroundColour(COLORREF &out, UINT channel) const {
  const UINT index =
      channel < channelInfos.GetCount() ? channelInfos[channel].paletteIndex : channel;
  out = ColourPalette::Get().DarkTraceColour(index);
  return out;
}

// Kind 0 asks about dots, kind 1 about steps and kind 2 about both, where dots win. With
// DrawFlag() 0 and interpolation type 2, the kinds give 1, 2 and 1; with a nonzero flag they give
// 0, 2 and 2. Another kind gives 0 and still S_OK.
HRESULT TrevoDisplayInfo::ChannelDrawKind(DWORD kind, UINT channel, DWORD *out) const {
  if (!out) return E_POINTER;
  if (channel >= channelInfos.GetCount()) {
    *out = 0;
    return E_INVALIDARG;
  }
  const ChannelDisplayInfo &e = channelInfos[channel];
  const bool dots = e.DrawFlag() == 0;
  const bool step = e.InterpType() == 2;
  switch (kind) {
    case 0:
      *out = dots ? 1 : 0;
      break;
    case 1:
      *out = step ? 2 : 0;
      break;
    case 2:
      *out = dots ? 1 : (step ? 2 : 0);
      break;
    default:
      *out = 0;
  }
  return S_OK;
}

// This object holds the wanted settings and current those in force. Channels that only current has
// are not reported, so a smaller set shows up through the channel count alone.
HRESULT TrevoDisplayInfo::SendDifferences(const TrevoDisplayInfo &current,
                                          DisplayMessageSink &sink) const {
  DisplayMessageMaker *maker = g_maker;
  if (!maker) return E_FAIL;
  // Each message comes from the maker with a reference, which is released once the sink has had
  // it. A null message is skipped and the rest still go out.
  auto send = [&sink](IMessage *message) {
    if (!message) return;
    sink.Send(message);
    message->Release();
  };
  // A channel missing from current is compared with the defaults for its number, so an untouched
  // new entry sends nothing. A changed range sends two messages, the display settings and then the
  // scale.
  for (UINT i = 0; i < channelInfos.GetCount(); ++i) {
    const ChannelDisplayInfo &p = channelInfos[i];
    const ChannelDisplayInfo s =
        i < current.channelInfos.GetCount() ? current.channelInfos[i] : ChannelDisplayInfo(i);
    if (p.SameDisplay(s)) continue;
    send(maker->ChannelDisplaySettings(i, p));
    if (!SameRange(p, s)) send(maker->DragScale(i, p.top, p.bottom));
  }
  // Whole titles are compared but only 31 characters are sent, so a change at character 35 still
  // sends a message, with the same cut text as before.
  for (UINT i = 0; i < channelTitles.GetCount(); ++i) {
    ZEL::String was;
    current.ChannelTitle(was, i);
    if (channelTitles[i] != was) send(maker->ChannelString(i, CutToStr31(channelTitles[i])));
  }
  if (numChannels != current.numChannels) send(maker->NumDisplayChannels(numChannels));
  return S_OK;
}

// ---- Stream form

void TrevoDisplayInfo::ReadChannelRecords(ZEL::BinIStream &in) {
  const DWORD n = ReadCount(in);
  if (!in.Good()) return;
  // Entries arrive one by one: the count never reserves room the stream does not hold.
  ChannelDisplayArray fresh;
  fresh.SetSize(0);
  for (DWORD j = 0; j < n; ++j) {
    // Built from the channel number first, because a version 0 record has no palette index and
    // keeps this default.
    ChannelDisplayInfo entry(j);
    entry.Read(in);
    if (!in.Good()) break;
    fresh.Add(entry);
  }
  channelInfos = fresh;
}

void TrevoDisplayInfo::WriteChannelRecords(ZEL::BinOStream &out) const {
  WriteCount(out, channelInfos.GetCount());
  for (const ChannelDisplayInfo &e : channelInfos) e.Write(out);
}

// The body byte selects the fields; stream versions 0 and 1 lack it, put the channel records first
// and count as body 0. Fields absent from a layout keep their present values, except the comment
// flags, which are cleared first. displayDate, backgroundColour and channelLimit are in no layout.
// On failure the fields read so far stay changed.
bool TrevoDisplayInfo::ReadDisplayBody(ZEL::BinIStream &in, WORD streamVersion) {
  commentFlags = 0;
  BYTE body = 0;
  if (streamVersion <= 1)
    ReadChannelRecords(in);
  else
    body = GetByte(in);
  std::optional<SettingsStream::BlockReader> block;
  // From body 5 on, the fields sit inside a block that starts right after the body byte. It must
  // stay open until the last field has been read.
  if (body >= 5) block.emplace(in);
  cursorStyle = in.GetLong();
  graticuleStyle = in.GetLong();
  graticuleColour = in.GetLong();
  colour2 = in.GetLong();
  linesBetweenBlocks = GetByte(in) != 0;
  if (GetByte(in)) commentFlags |= 0x80000000u;
  if (GetByte(in)) commentFlags |= 0x40000000u;
  switch1 = GetByte(in) != 0;
  graticuleShown = GetByte(in) != 0;
  switch2 = GetByte(in) != 0;
  // Body 1 spreads the time format over a long and two bytes. A stored 2 with bytes 1 and 0
  // becomes 3 | 0x80000000, that is 0x80000003. Later bodies store the packed word.
  if (body == 1) {
    const DWORD kind = in.GetLong() + 1;
    const DWORD seconds = GetByte(in) ? 1 : 0;
    const DWORD utc = GetByte(in) ? 1 : 0;
    timeFormat = kind | seconds << 31 | utc << 30;
  } else {
    timeFormat = in.GetLong();
  }
  value2 = in.GetLong();
  if (body >= 3) {
    ReadChannelRecords(in);
    numChannels = in.GetLong();
    const DWORD m = ReadCount(in);
    ChannelTitleArray titles;
    // Testing Good() at each step ends the loop when the stream does, however large the count is.
    // The titles are replaced only when all were read.
    for (DWORD i = 0; i < m && in.Good(); ++i) {
      ZEL::String title;
      in.ReadString(title);
      if (in.Good()) titles.Add(title);
    }
    if (in.Good()) channelTitles = titles;
  }
  if (body >= 4) {
    const DWORD k = ReadCount(in);
    savedRanges.clear();
    for (DWORD i = 0; i < k && in.Good(); ++i) {
      ULONGLONG key;
      // Body 8 stores the key as two words and an entry version. Earlier bodies have one word
      // here, which is skipped, and the entry's position takes its place in the key. An entry cut
      // short is dropped.
      if (body >= 8) {
        const DWORD first = in.GetLong();
        const DWORD second = in.GetLong();
        in.GetLong();  // entry version
        key = SavedRangeKey(first, second);
      } else {
        in.GetLong();
        key = SavedRangeKey(0, i);
      }
      ScaleRange range;
      range.top = GetDouble(in);
      range.bottom = GetDouble(in);
      if (in.Good()) savedRanges[key] = range;
    }
  }
  if (body >= 3) in.ReadString(text1);
  // The full word replaces the two bits gathered from the bytes above, which matter only for
  // bodies before 6.
  if (body >= 6) commentFlags = in.GetLong();
  if (body >= 7) switch3 = GetByte(in) != 0;
  if (block) block->Finish();
  return in.Good();
}

// Writes the newest layout only. ReadDisplayBody reads the same fields in the same order, so a new
// field needs a higher body version and a matching test there.
bool TrevoDisplayInfo::WriteDisplayBody(ZEL::BinOStream &out) const {
  out.WriteByte(kBodyVersion);
  // Opened after the version byte, because the reader must know the version before it can tell
  // whether a block follows.
  SettingsStream::BlockWriter block(out);
  out.PutLong(cursorStyle);
  out.PutLong(graticuleStyle);
  out.PutLong(graticuleColour);
  out.PutLong(colour2);
  out.WriteByte(linesBetweenBlocks ? 1 : 0);
  out.WriteByte(ShowComments() ? 1 : 0);
  out.WriteByte(DrawCommentLines() ? 1 : 0);
  out.WriteByte(switch1 ? 1 : 0);
  out.WriteByte(graticuleShown ? 1 : 0);
  out.WriteByte(switch2 ? 1 : 0);
  out.PutLong(timeFormat);
  out.PutLong(value2);
  WriteChannelRecords(out);
  out.PutLong(numChannels);
  WriteCount(out, channelTitles.GetCount());
  for (const ZEL::String &title : channelTitles) out.WriteString(title);
  // Saved ranges in key order, so that equal settings write equal bytes.
  std::vector<std::pair<ULONGLONG, ScaleRange>> ranges(savedRanges.begin(), savedRanges.end());
  std::sort(ranges.begin(), ranges.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  WriteCount(out, DWORD(ranges.size()));
  // The low half of the key goes first: 0x0000000200000005 is written as 5, then 2, then the entry
  // version 1.
  for (const auto &[key, range] : ranges) {
    out.PutLong(DWORD(key));
    out.PutLong(DWORD(key >> 32));
    out.PutLong(1);
    out.WriteDouble(range.top);
    out.WriteDouble(range.bottom);
  }
  out.WriteString(text1);
  out.PutLong(commentFlags);
  out.WriteByte(switch3 ? 1 : 0);
  return block.Finish();
}

// A version above kStreamVersion throws, while a stream that ends early answers false, so callers
// have both outcomes to handle.
bool TrevoDisplayInfo::ReadDisplaySettings(ZEL::BinIStream &in) {
  const WORD version = in.GetShort();
  if (!in.Good()) return false;
  if (version > kStreamVersion) throw XZEL(kErrSettingsUnknownVersion);
  return ReadDisplayBody(in, version);
}

bool TrevoDisplayInfo::WriteDisplaySettings(ZEL::BinOStream &out) const {
  out.PutShort(kStreamVersion);
  return WriteDisplayBody(out);
}

// ---- COM faces

STDMETHODIMP TrevoDisplayInfo::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IChannelDisplaySettings2, IZELTrevoDisplaySettings>(this, iid,
                                                                                    object);
}

// ChannelSettings overrides these with its own count, so m_faceRefs serves objects that do not.
STDMETHODIMP_(ULONG) TrevoDisplayInfo::AddRef() { return m_faceRefs.AddRef(); }
STDMETHODIMP_(ULONG) TrevoDisplayInfo::Release() { return m_faceRefs.Release(this); }

// The reference is added while the local string still holds the text; the caller owns it and must
// release it.
STDMETHODIMP TrevoDisplayInfo::QueryChannelTitle(LONG channel, IZELString **title) {
  if (!title) return E_POINTER;
  return qv::ComBoundary([&] {
    ZEL::String text;
    ChannelTitle(text, UINT(channel));
    *title = text.AsInterface();
    (*title)->AddRef();
    return S_OK;
  });
}

// The top byte of the colour is masked off here, whereas QueryChannelColourRef passes the value on
// whole.
STDMETHODIMP TrevoDisplayInfo::QueryChannelColour(LONG channel, DWORD *reserved, DWORD *rgb) {
  if (!reserved || !rgb) return E_POINTER;
  *reserved = 0;
  COLORREF c;
  *rgb = ChannelColour(c, UINT(channel)) & 0x00FFFFFFu;
  return S_OK;
}

STDMETHODIMP TrevoDisplayInfo::QueryChannelColourRef(LONG channel, COLORREF *colour) {
  if (!colour) return E_POINTER;
  ChannelColour(*colour, UINT(channel));
  return S_OK;
}

// A negative channel turns into a very large UINT and so fails the same bounds test as one past
// the end.
STDMETHODIMP TrevoDisplayInfo::QueryChannelStyle(LONG channel, DWORD *style) {
  if (!style) return E_POINTER;
  if (UINT(channel) >= channelInfos.GetCount()) {
    *style = 0;
    return E_INVALIDARG;
  }
  *style = channelInfos[UINT(channel)].Style();
  return S_OK;
}

STDMETHODIMP TrevoDisplayInfo::QueryNumChannels(DWORD *count) {
  if (!count) return E_POINTER;
  *count = numChannels;
  return S_OK;
}

// range[0] is the top and range[1] the bottom. A channel without an entry gets 32000 and -32000
// with S_FALSE, which SUCCEEDED accepts, so callers must compare with S_OK to tell the two apart.
STDMETHODIMP TrevoDisplayInfo::QueryChannelRange(DWORD, LONG channel, DWORD, double *range) {
  if (!range) return E_POINTER;
  if (UINT(channel) >= channelInfos.GetCount()) {
    range[0] = 32000.0;
    range[1] = -32000.0;
    return S_FALSE;
  }
  const ChannelDisplayInfo &e = channelInfos[UINT(channel)];
  range[0] = e.top;
  range[1] = e.bottom;
  return S_OK;
}

// May add the channel's entry. CheckGrowth throws beyond channelLimit, which is why the work runs
// inside ComBoundary.
STDMETHODIMP TrevoDisplayInfo::StoreChannelRange(DWORD, LONG channel, DWORD, const double *range) {
  if (!range) return E_POINTER;
  return qv::ComBoundary([&] {
    ChannelDisplayInfo &e = ChannelInfoForWrite(UINT(channel));
    e.top = range[0];
    e.bottom = range[1];
    return S_OK;
  });
}

STDMETHODIMP TrevoDisplayInfo::QuerySavedRange(DWORD, ULONGLONG key, double *range) {
  if (!range) return E_POINTER;
  const auto found = savedRanges.find(key);
  if (found == savedRanges.end()) {
    range[0] = 32000.0;
    range[1] = -32000.0;
    return S_FALSE;
  }
  range[0] = found->second.top;
  range[1] = found->second.bottom;
  return S_OK;
}

// An existing range under the key is replaced; otherwise a new one is added.
STDMETHODIMP TrevoDisplayInfo::StoreSavedRange(DWORD, ULONGLONG key, const double *range) {
  if (!range) return E_POINTER;
  return qv::ComBoundary([&] {
    savedRanges[key] = ScaleRange{range[0], range[1]};
    return S_OK;
  });
}

STDMETHODIMP TrevoDisplayInfo::ChannelDrawKind(DWORD kind, LONG channel, DWORD *drawKind) {
  // The cast selects the const overload taking a UINT. Without it the call would be ambiguous,
  // since the LONG overload fits the object better and the UINT one fits the channel.
  return static_cast<const TrevoDisplayInfo *>(this)->ChannelDrawKind(kind, UINT(channel),
                                                                      drawKind);
}

STDMETHODIMP TrevoDisplayInfo::QueryTraceColour(DWORD, LONG channel, COLORREF *colour) {
  if (!colour) return E_POINTER;
  // Only a background of exactly 0, black, selects the dark set of trace colours.
  if (backgroundColour == 0)
    DarkBackgroundColour(*colour, UINT(channel));
  else
    ChannelColour(*colour, UINT(channel));
  return S_OK;
}

STDMETHODIMP TrevoDisplayInfo::QueryPaletteIndex(DWORD, LONG channel, WORD *index) {
  if (!index) return E_POINTER;
  *index = UINT(channel) < channelInfos.GetCount()
               ? channelInfos[UINT(channel)].paletteIndex
               : ColourPalette::Get().DefaultTraceIndex(UINT(channel));
  return S_OK;
}

STDMETHODIMP TrevoDisplayInfo::QuerySettingsRegistrar(ISettingsRegistrar **registrar) {
  if (registrar) *registrar = nullptr;
  return E_NOTIMPL;
}

// From here on a null output pointer is answered with E_INVALIDARG, not with E_POINTER as in the
// queries above.
STDMETHODIMP TrevoDisplayInfo::QueryCommentFlags(DWORD, DWORD *flags) {
  if (!flags) return E_INVALIDARG;
  *flags = commentFlags;
  return S_OK;
}

// Each output is optional, but at least one must be given.
STDMETHODIMP TrevoDisplayInfo::QueryGraticule(DWORD, VARIANT_BOOL *shown, COLORREF *colour,
                                              DWORD *style) {
  if (!shown && !colour && !style) return E_INVALIDARG;
  if (shown) *shown = graticuleShown ? VARIANT_TRUE : VARIANT_FALSE;
  if (colour) *colour = graticuleColour;
  if (style) *style = graticuleStyle;
  return S_OK;
}

STDMETHODIMP TrevoDisplayInfo::QueryLinesBetweenBlocks(DWORD, VARIANT_BOOL *lines) {
  if (!lines) return E_INVALIDARG;
  *lines = linesBetweenBlocks ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP TrevoDisplayInfo::QueryTimeFormat(DWORD, DWORD *format) {
  if (!format) return E_INVALIDARG;
  *format = timeFormat;
  return S_OK;
}

STDMETHODIMP TrevoDisplayInfo::QueryBackgroundColour(DWORD, DWORD, COLORREF *colour) {
  if (!colour) return E_INVALIDARG;
  *colour = backgroundColour;
  return S_OK;
}

STDMETHODIMP TrevoDisplayInfo::QueryDisplayDate(DWORD which, VARIANT_BOOL *shown) {
  if (!shown || which != 0) return E_INVALIDARG;
  *shown = displayDate ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
