// The faces of a document's display settings: per channel (IChannelDisplaySettings2), the
// document-wide values (IZELTrevoDisplaySettings) and the plain face the views read
// (ItfTrevoDisplaySettings). Channels count from 0.
#pragma once

#include "platform/com/unknwn.h"
#include "platform/vek/vek.h"
#include "utility/text/zelstring.h"

class ChannelDisplayInfo;

// A saved-range key travels as one 64-bit value: low 32 bits first, high 32 bits second.
constexpr ULONGLONG SavedRangeKey(DWORD first, DWORD second) {
  // The second number is widened before the shift, because a 32-bit value cannot be shifted by 32.
  // SavedRangeKey(0, 3) gives 0x0000000300000000, while SavedRangeKey(3, 0) gives 3.
  return ULONGLONG(first) | ULONGLONG(second) << 32;
}

QV_DEFINE_IID(IChannelDisplaySettings, "{F0E88C50-4610-11D3-80AD-005004AD3C53}");
// The trailing numbers are vtable slots, counted after the three of IUnknown. Callers bind to
// them, so methods keep their order and signatures; an addition goes into a derived interface with
// its own IID, as IChannelDisplaySettings2 does.
struct DECLSPEC_NOVTABLE IChannelDisplaySettings : public IUnknown {
  STDMETHOD(QueryChannelTitle)(LONG channel, IZELString **title) PURE;            // 3
  STDMETHOD(QueryChannelColour)(LONG channel, DWORD *reserved, DWORD *rgb) PURE;  // 4
  STDMETHOD(QueryChannelColourRef)(LONG channel, COLORREF *colour) PURE;          // 5
  STDMETHOD(QueryChannelStyle)(LONG channel, DWORD *style) PURE;                  // 6
  STDMETHOD(QueryNumChannels)(DWORD *count) PURE;                                 // 7
  // No element count travels with range, so caller and implementer must agree on its length.
  STDMETHOD(QueryChannelRange)(DWORD context, LONG channel, DWORD mode, double *range) PURE;
  STDMETHOD(StoreChannelRange)
  (DWORD context, LONG channel, DWORD mode,
   const double *range) PURE;                                                          // 9
  STDMETHOD(QuerySavedRange)(DWORD context, ULONGLONG key, double *range) PURE;        // 10
  STDMETHOD(StoreSavedRange)(DWORD context, ULONGLONG key, const double *range) PURE;  // 11
  // The plain face has a method of the same name with a UINT channel and const. TrevoDisplayInfo
  // overrides both, and these differences keep the two overloads apart.
  STDMETHOD(ChannelDrawKind)(DWORD kind, LONG channel, DWORD *drawKind) PURE;          // 12
  STDMETHOD(QueryTraceColour)(DWORD context, LONG channel, COLORREF *colour) PURE;     // 13
  STDMETHOD(QueryPaletteIndex)(DWORD context, LONG channel, WORD *index) PURE;         // 14
};

QV_DEFINE_IID(IChannelDisplaySettings2, "{310C949E-8535-4B84-9E82-2C5E990E5EEF}");
struct DECLSPEC_NOVTABLE IChannelDisplaySettings2 : public IChannelDisplaySettings {
  STDMETHOD(QuerySettingsRegistrar)(ISettingsRegistrar **registrar) PURE;  // 15
  // Declared last so that QuerySettingsRegistrar keeps slot 15. Being virtual and public, it lets
  // a delete through this face reach the implementing class.
  virtual ~IChannelDisplaySettings2() = default;                           // 16
};

QV_DEFINE_IID(IZELTrevoDisplaySettings, "{B43836B3-BDA6-4F14-8DB2-754731A027BE}");
// This face derives from IUnknown separately, so a class with both COM faces holds two IUnknown
// bases. QueryInterface must answer IID_IUnknown with the same one each time, as COM identity
// requires.
struct DECLSPEC_NOVTABLE IZELTrevoDisplaySettings : public IUnknown {
  STDMETHOD(QueryCommentFlags)(DWORD context, DWORD *flags) PURE;  // 3
  // Any out may be null, not all three.
  STDMETHOD(QueryGraticule)
  (DWORD context, VARIANT_BOOL *shown, COLORREF *colour,
   DWORD *style) PURE;                                                          // 4
  // VARIANT_BOOL holds -1 for true, so test it against VARIANT_FALSE and not against 1.
  STDMETHOD(QueryLinesBetweenBlocks)(DWORD context, VARIANT_BOOL *lines) PURE;  // 5
  STDMETHOD(QueryTimeFormat)(DWORD context, DWORD *format) PURE;                // 6
  STDMETHOD(QueryBackgroundColour)(DWORD context, DWORD context2, COLORREF *colour) PURE;
  STDMETHOD(QueryDisplayDate)(DWORD which, VARIANT_BOOL *shown) PURE;  // 8
};

// The entry of one channel, grown to when needed.
class ChannelSettingsIntf {
 public:
  virtual ChannelDisplayInfo &ChannelInfo(UINT channel) = 0;

 protected:
  // Protected and not virtual, so nobody can delete the object through this face; its owner
  // destroys it.
  ~ChannelSettingsIntf() = default;
};

// The plain face of the display settings that drawing code reads.
class ItfTrevoDisplaySettings {
 public:
  virtual bool LinesBetweenBlocks() const = 0;                                      // 0
  virtual DWORD GraticuleStyle() const = 0;                                         // 1
  virtual COLORREF &GraticuleColour(COLORREF &out) const = 0;                       // 2
  // TrevoDisplayInfo returns a reference to its own member, so the caller sees later changes and
  // must not keep it longer than the object.
  virtual const DWORD &TimeFormat() const = 0;                                      // 3
  virtual bool GraticuleShown() const = 0;                                          // 4
  // TrevoDisplayInfo answers this and the next two from the top three bits of one DWORD; its
  // default 0xE0000000 turns all three on.
  virtual bool ShowComments() const = 0;                                            // 5
  virtual bool DrawCommentLines() const = 0;                                        // 6
  virtual bool DrawTextLabels() const = 0;                                          // 7
  // Not const, unlike the rest of this face, because asking for a channel may add its entry.
  virtual ChannelDisplayInfo &ChannelInfo(UINT channel) = 0;                        // 8
  virtual ZEL::String &ChannelTitle(ZEL::String &out, UINT channel) const = 0;      // 9
  virtual DWORD NumChannels() const = 0;                                            // 10
  virtual DWORD CursorStyle() const = 0;                                            // 11
  virtual COLORREF &ChannelColour(COLORREF &out, UINT channel) const = 0;           // 12
  virtual HRESULT ChannelDrawKind(DWORD kind, UINT channel, DWORD *out) const = 0;  // 13
  // These two defaults hand the value back unchanged, so implementers may leave them out; they
  // still hold slots 14 and 15.
  virtual DWORD PassThrough1(DWORD value) const { return value; }                   // 14
  virtual DWORD PassThrough2(DWORD value) const { return value; }                   // 15
  virtual COLORREF &DarkBackgroundColour(COLORREF &out, UINT channel) const = 0;    // 16

 protected:
  ~ItfTrevoDisplaySettings() = default;
};
