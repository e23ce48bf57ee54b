// A document's display settings: the document-wide display values, one ChannelDisplayInfo
// per channel, the channel titles, the number of display channels and the saved display
// ranges; their stream forms; and the messages that carry an edited copy's differences.
//
// Threads: GUI thread only. Copies share the entry and title blocks (atomic share counts,
// so copies may be released on other threads); every write unshares first.
// Exceptions: readers throw XZEL for counts and versions they refuse and std::runtime_error
// (the INFO reader's error) for an extras text they cannot read; channel numbers that would
// grow an array beyond the channel limit throw XZEL E_INVALIDARG. The COM faces answer codes.
#pragma once

#include <atomic>
#include <boost/property_tree/ptree.hpp>
#include <unordered_map>

#include "data/settings/displayinterfaces.h"
#include "data/settings/scalerange.h"
#include "platform/com/refcount.h"
#include "storage/binstream.h"
#include "utility/arrays/assignablearray.h"
#include "utility/text/zelstring.h"

// Codes of the settings readers.
inline constexpr HRESULT kErrSettingsBadCount = ZEL::kErrBadCount;  // 0xA0048203
inline constexpr HRESULT kErrSettingsUnknownVersion = static_cast<HRESULT>(0xA0048204);
inline constexpr HRESULT kErrSettingsNewerVersion = static_cast<HRESULT>(0xA0048205);
inline constexpr HRESULT kErrSettingsNoChannels = static_cast<HRESULT>(0xA0048206);
inline constexpr HRESULT kErrDisplaySettingsUnreadable = static_cast<HRESULT>(0xA0048213);

// The display settings of one channel. extras holds keys such as "InterpType" and
// "BackupScale.top"; its text form is the INFO format (UTF-8 in memory, UTF-16 in streams).
class ChannelDisplayInfo {
 public:
  static constexpr WORD kRecordVersion = 2;

  // The defaults of channel k: the palette's default colour of k, line, style 1,
  // (32000, -32000), no extras.
  explicit ChannelDisplayInfo(UINT channel = 0);
  ChannelDisplayInfo(const ChannelDisplayInfo &) = default;
  ChannelDisplayInfo &operator=(const ChannelDisplayInfo &) = default;
  virtual ~ChannelDisplayInfo() = default;

  virtual DWORD Style() const { return style; }
  virtual DWORD DrawFlag() const { return drawFlag; }
  // The palette colour of paletteIndex (not the stored colour).
  virtual COLORREF PaletteColour() const;

  // paletteIndex = i, colour = its palette colour.
  void SetPaletteIndex(WORD i);
  // "InterpType": 0 when missing or not an integer.
  int InterpType() const;
  void SetInterpType(int value);
  // "BackupScale.top" and "BackupScale.bottom"; false unless both are present and numbers.
  void SetBackupScale(double top, double bottom);
  bool BackupScale(double &top, double &bottom) const;

  // Colour, drawing flag, style, both range ends and extras all equal.
  bool SameDisplay(const ChannelDisplayInfo &other) const;

  // The record: version u16 (format version 14 and above; older streams hold version 0),
  // colour, drawFlag, style, then from version 1 top, bottom and the extras text, from 2
  // paletteIndex. Version 1 takes the palette index nearest the colour; version 2 takes the
  // stored index and replaces the colour by its palette colour. Above 2: XZEL 0xA0048205.
  void Read(ZEL::BinIStream &in);
  void Write(ZEL::BinOStream &out) const;

  // The INFO text of extras (4 spaces a level) and its reader. "{\n}\n" and "" are empty;
  // a directive line ("#include ...") is refused without opening anything.
  ZEL::String ExtrasText() const;
  static boost::property_tree::ptree ParseExtras(const ZEL::String &text);

  COLORREF colour;
  DWORD drawFlag = 1;
  DWORD style = 1;
  double top = 32000.0;
  double bottom = -32000.0;
  WORD paletteIndex;
  boost::property_tree::ptree extras;
};

template <>
struct AssignableArrayIndexTraits<ChannelDisplayInfo> {
  static ChannelDisplayInfo Make(uint32_t index) { return ChannelDisplayInfo(index); }
};

using ChannelDisplayArray = AssignableArrayIndexInit<ChannelDisplayInfo, 8>;
using ChannelTitleArray = AssignableArrayInit<ZEL::String, 8>;

// Builds the messages of SendDifferences; messages/ installs the program's maker. Each
// answer carries one reference (null: nothing is sent).
class DisplayMessageMaker {
 public:
  virtual ~DisplayMessageMaker() = default;
  // Channel display settings (n = 5) with a copy of info.
  virtual IMessage *ChannelDisplaySettings(DWORD channel, const ChannelDisplayInfo &info) = 0;
  // Drag scale (n = 37, parameter 8).
  virtual IMessage *DragScale(DWORD channel, double top, double bottom) = 0;
  // Channel string (n = 8); text holds at most 31 characters.
  virtual IMessage *ChannelString(DWORD channel, const ZEL::String &text) = 0;
  // Number of display channels (n = 11).
  virtual IMessage *NumDisplayChannels(DWORD count) = 0;
};
// The installed maker (not owned); null removes it.
void SetDisplayMessageMaker(DisplayMessageMaker *maker);
DisplayMessageMaker *GetDisplayMessageMaker();

// Where SendDifferences sends its messages.
class DisplayMessageSink {
 public:
  virtual HRESULT Send(IMessage *message) = 0;

 protected:
  ~DisplayMessageSink() = default;
};

class TrevoDisplayInfo : public ItfTrevoDisplaySettings,
                         public ChannelSettingsIntf,
                         public IChannelDisplaySettings2,
                         public IZELTrevoDisplaySettings {
 public:
  static constexpr WORD kStreamVersion = 3;
  static constexpr BYTE kBodyVersion = 8;
  static constexpr DWORD kMinChannelLimit = 64;

  struct RangeKeyHash {
    size_t operator()(ULONGLONG key) const { return std::hash<ULONGLONG>()(key); }
  };
  using SavedRanges = std::unordered_map<ULONGLONG, ScaleRange, RangeKeyHash>;

  explicit TrevoDisplayInfo(DWORD n = 8);
  // Shares the entry and title blocks and text1; copies the rest.
  TrevoDisplayInfo(const TrevoDisplayInfo &other);
  TrevoDisplayInfo &operator=(const TrevoDisplayInfo &other) {
    Assign(other);
    return *this;
  }
  ~TrevoDisplayInfo() override = default;
  void Assign(const TrevoDisplayInfo &other);

  // n entries and titles (kept ones stay), numChannels = n, every document-wide value but
  // timeFormat and text1 to its default; saved ranges stay.
  void ResetDisplayDefaults(DWORD n);
  void SetNumChannels(DWORD n);

  // Channel numbers that grow the arrays must lie below the limit: the larger of 64 and the
  // document's channel count.
  void SetChannelLimit(DWORD documentChannels);
  DWORD ChannelLimit() const { return channelLimit; }

  // Entry i for writing: grown to i + 1, unshared.
  ChannelDisplayInfo &ChannelInfoForWrite(UINT i);
  void StoreChannelInfo(UINT i, const ChannelDisplayInfo &info);
  void StoreChannelTitle(UINT i, const ZEL::String &title);
  void SetAllDrawFlags(DWORD value);
  int InterpType(UINT i) const;
  void SetBackupScale(UINT i, double top, double bottom);

  // The edited copy (this) against the current settings: display and drag-scale messages
  // channel by channel, then titles, then the count.
  // E_FAIL, sending nothing, when no maker is installed.
  HRESULT SendDifferences(const TrevoDisplayInfo &current, DisplayMessageSink &sink) const;

  // The body (from the body version on, written as version 8) and the whole stream form
  // (u16 stream version 3 first; above 3: XZEL 0xA0048204). True when the stream is good.
  bool ReadDisplayBody(ZEL::BinIStream &in, WORD streamVersion);
  bool WriteDisplayBody(ZEL::BinOStream &out) const;
  bool ReadDisplaySettings(ZEL::BinIStream &in);
  bool WriteDisplaySettings(ZEL::BinOStream &out) const;

  // ItfTrevoDisplaySettings
  bool LinesBetweenBlocks() const override { return linesBetweenBlocks; }
  DWORD GraticuleStyle() const override { return graticuleStyle; }
  COLORREF &GraticuleColour(COLORREF &out) const override { return out = graticuleColour; }
  const DWORD &TimeFormat() const override { return timeFormat; }
  bool GraticuleShown() const override { return graticuleShown; }
  bool ShowComments() const override { return (commentFlags & 0x80000000u) != 0; }
  bool DrawCommentLines() const override { return (commentFlags & 0x40000000u) != 0; }
  bool DrawTextLabels() const override { return (commentFlags & 0x20000000u) != 0; }
  ChannelDisplayInfo &ChannelInfo(UINT channel) override;
  ZEL::String &ChannelTitle(ZEL::String &out, UINT channel) const override;
  DWORD NumChannels() const override { return numChannels; }
  DWORD CursorStyle() const override { return cursorStyle; }
  COLORREF &ChannelColour(COLORREF &out, UINT channel) const override;
  HRESULT ChannelDrawKind(DWORD kind, UINT channel, DWORD *out) const override;
  COLORREF &DarkBackgroundColour(COLORREF &out, UINT channel) const override;

  // IUnknown: the faces' own count; the object lives as long as its owner.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IChannelDisplaySettings2
  STDMETHODIMP QueryChannelTitle(LONG channel, IZELString **title) override;
  STDMETHODIMP QueryChannelColour(LONG channel, DWORD *reserved, DWORD *rgb) override;
  STDMETHODIMP QueryChannelColourRef(LONG channel, COLORREF *colour) override;
  STDMETHODIMP QueryChannelStyle(LONG channel, DWORD *style) override;
  STDMETHODIMP QueryNumChannels(DWORD *count) override;
  STDMETHODIMP QueryChannelRange(DWORD context, LONG channel, DWORD mode, double *range) override;
  STDMETHODIMP StoreChannelRange(DWORD context, LONG channel, DWORD mode,
                                 const double *range) override;
  STDMETHODIMP QuerySavedRange(DWORD context, ULONGLONG key, double *range) override;
  STDMETHODIMP StoreSavedRange(DWORD context, ULONGLONG key, const double *range) override;
  STDMETHODIMP ChannelDrawKind(DWORD kind, LONG channel, DWORD *drawKind) override;
  STDMETHODIMP QueryTraceColour(DWORD context, LONG channel, COLORREF *colour) override;
  STDMETHODIMP QueryPaletteIndex(DWORD context, LONG channel, WORD *index) override;
  STDMETHODIMP QuerySettingsRegistrar(ISettingsRegistrar **registrar) override;

  // IZELTrevoDisplaySettings
  STDMETHODIMP QueryCommentFlags(DWORD context, DWORD *flags) override;
  STDMETHODIMP QueryGraticule(DWORD context, VARIANT_BOOL *shown, COLORREF *colour,
                              DWORD *style) override;
  STDMETHODIMP QueryLinesBetweenBlocks(DWORD context, VARIANT_BOOL *lines) override;
  STDMETHODIMP QueryTimeFormat(DWORD context, DWORD *format) override;
  STDMETHODIMP QueryBackgroundColour(DWORD context, DWORD context2, COLORREF *colour) override;
  STDMETHODIMP QueryDisplayDate(DWORD which, VARIANT_BOOL *shown) override;

  ChannelDisplayArray channelInfos;
  ChannelTitleArray channelTitles;
  DWORD numChannels;
  SavedRanges savedRanges;
  DWORD cursorStyle = 0;
  DWORD graticuleStyle = 0;
  COLORREF graticuleColour;
  COLORREF colour2 = 0;
  DWORD timeFormat = 2;
  DWORD value2 = 1;
  DWORD commentFlags = 0xE0000000u;
  bool linesBetweenBlocks = true;
  bool switch1 = true;
  bool graticuleShown = true;
  bool switch2 = false;
  bool switch3 = false;
  bool displayDate = true;
  COLORREF backgroundColour = 0x00FFFFFF;
  ZEL::String text1;

 protected:
  // Throws XZEL E_INVALIDARG unless i may grow the arrays.
  void CheckGrowth(UINT i) const;
  void ReadChannelRecords(ZEL::BinIStream &in);
  void WriteChannelRecords(ZEL::BinOStream &out) const;

  DWORD channelLimit = kMinChannelLimit;

 private:
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::NeverDelete<1>> m_faceRefs;
};

// The text cut to at most 31 characters, as channel string messages carry it.
ZEL::String CutToStr31(const ZEL::String &text);
