// The interfaces of calculation enumerators and of event containers: ICalcEnum (how the code
// that makes a calculated float stream drives it), its host, the calculation-variables face,
// and IEventContainer, the event face of an event record channel.
#pragma once

#include "data/blocks/enuminterfaces.h"
#include "platform/com/com.h"

struct IUnitName;
struct IZELString;

// The object a calculation enumerator forwards to; its one operation takes an object it
// keeps with a reference, a value record and a value.
QV_DEFINE_IID(ICalcEnumOwner, "{6C1B0F5E-3A47-4E0B-9C2D-5B8E7A1F4D36}");
struct DECLSPEC_NOVTABLE ICalcEnumOwner : public IUnknown {
  STDMETHOD(Forward)(IUnknown *object, const void *record, LONG value) PURE;
};

// A calculation's enumerator, driven by the calculation host. Result flags are read by the
// host, which fixes their meaning. The output is read through the enumerator's IEnumFloatEx
// or IEnumEventEx face.
QV_DEFINE_IID(ICalcEnum, "{532954A4-1807-428B-8A2B-8BB7282E74A6}");
struct DECLSPEC_NOVTABLE ICalcEnum : public IUnknown {
  STDMETHOD(ForwardToHost)(IUnknown *object, const void *record, LONG value) PURE;
  STDMETHOD(GetHost)(ICalcEnumOwner **host) PURE;
  // The calculation's settings text; flags receives what the change needs.
  STDMETHOD(Start)(IZELString *settings, DWORD *flags, LONG_PTR reserved) PURE;
  STDMETHOD(HostRequest)(IZELString **out, LONG_PTR a, LONG_PTR b) PURE;
  STDMETHOD(Clone)(DWORD reserved, ICalcEnum **clone) PURE;
  // sources: count enumerators in source order (slots may be null); units: their unit names;
  // sampleInterval the seconds between the primary source's values.
  STDMETHOD(Initialise)
  (LONG record, LONG count, IUnknown *const *sources, IUnitName *const *units,
   double sampleInterval, LONG flags) PURE;
  // Seeks the output to a position.
  STDMETHOD(SetPosition)(LONG position) PURE;
  // Ends a pass: drops the sources. *flags (may be null) is the record end's; S_FALSE asks the
  // channel to be recalculated.
  STDMETHOD(Reset)(HRESULT reason, DWORD *flags, LONG_PTR reserved) PURE;
  // Whether a change of a source at a position concerns the output: *result nonzero.
  STDMETHOD(SourceChanged)(DWORD sourceIndex, DWORD position, DWORD *result) PURE;
  STDMETHOD(InvalidateA)
  (DWORD flags, ULONGLONG start, ULONGLONG end, DWORD firstRecord, DWORD recordEnd) PURE;
  STDMETHOD(InvalidateB)(DWORD reserved, DWORD firstRecord, DWORD recordEnd) PURE;
  STDMETHOD(GetUnitsAndFactor)(double *factor, IUnitName **unit) PURE;
  STDMETHOD(GetFlags)(DWORD *flags) PURE;
  // 0x801B0001 values, 0x801B0002 events, 0x100 vector data; 0 not yet known.
  STDMETHOD(GetOutputKind)(DWORD *kind) PURE;
  STDMETHOD(GetOutputRate)(EnumRate *rate) PURE;
  virtual ~ICalcEnum() = default;
};

// An enumerator face that accepts a rate record; answered by the float face of calculation
// enumerators.
QV_DEFINE_IID(IEnumFloatExRated, "{F28FCF13-679E-444F-A6D2-F9BB2827B9F5}");

QV_DEFINE_IID(IZELSetCalcVariables, "{0A191CD4-BA1C-4655-9EDA-297320E061CA}");
struct DECLSPEC_NOVTABLE IZELSetCalcVariables : public IUnknown {
  STDMETHOD(SetCalcVariables)(IUnknown *variables) PURE;
};

// The event face of an event record channel: an event enumerator over [start, end) in the
// channel's positions (data flags' top bit: ticks), values through the caller's pair
// {scale, offset} after the channel's own.
QV_DEFINE_IID(IEventContainer, "{0E338061-A23A-474C-8081-463357BE86C9}");
struct DECLSPEC_NOVTABLE IEventContainer : public IUnknown {
  STDMETHOD(MakeEventEnum)
  (DWORD flags, LONG start, LONG end, const double *pair, IEnumEventEx **out) PURE;
};

// An event source whose events are objects: each item is a position and a counted object
// that gives the event's value. Supplied by other components; the value stream reads it.
struct ObjectEventItem {
  LONG position;
  IUnknown *object;  // counted; the reader releases it
};
QV_DEFINE_IID(IObjectEventSource, "{7C74CAA2-55F5-4E73-A8C5-5CA8E9CA9FA8}");
struct DECLSPEC_NOVTABLE IObjectEventSource : public IUnknown {
  // Up to capacity items before limit; reached: the position the source got to.
  STDMETHOD(Read)
  (ULONG capacity, LONG limit, ObjectEventItem *items, LONG *count, LONG *reached) PURE;
  // As IEnumEventEx::Seek.
  STDMETHOD(Seek)(LONG direction, LONG from, LONG to, LONG limit) PURE;
  STDMETHOD(GetPosition)(LONG *position) PURE;
  STDMETHOD(Reserved1)() PURE;
  STDMETHOD(Clone)(IObjectEventSource **clone) PURE;
  STDMETHOD(Reserved2)() PURE;
  STDMETHOD(GetRate)(EnumRate *rate) PURE;
};
// The face of an item's object that gives its value.
struct DECLSPEC_NOVTABLE IObjectEventValue : public IUnknown {
  STDMETHOD(Reserved)() PURE;
  STDMETHOD(GetValue)(DWORD reserved, const ObjectEventItem *item, double *value) PURE;
};

struct ITrevoComment;
struct IZELComment;

// The record-channel class code of a channel of calculated float values (a calculation's
// output kind "values").
inline constexpr DWORD kCalcChannelClassCode = 0x801B0001;

// No tick limit for the Next of a forward or of a reverse comment enumerator.
inline constexpr LONG kNoForwardTickLimit = 0x7FFFFFFF;
inline constexpr LONG kNoReverseTickLimit = LONG(0x80000000);

// The record comment enumerators that ICommentContainer makes: the comments of one record in
// tick order (or reverse), each with a reference. Next stops before the first comment at or
// beyond the tick limit (below it, in reverse), which a later call with a wider limit takes;
// a comment at the record's length is never held back. The cursor is the record tick of the
// last comment looked at and how many comments at that tick were passed.
QV_DEFINE_IID(IEnumTrevoCommentEx, "{4487EDB9-1044-4B40-817D-78EA13D936E0}");
struct DECLSPEC_NOVTABLE IEnumTrevoCommentEx : public IUnknown {
  STDMETHOD(Next)(ULONG count, LONG tickLimit, ITrevoComment **comments, ULONG *fetched) PURE;
  STDMETHOD(Clone)(IEnumTrevoCommentEx **copy) PURE;
  // Forward from startTick to endTick, or in reverse from startTick down to lowTick; S_FALSE
  // when no comment qualifies.
  STDMETHOD(Seek)(BOOL reverse, LONG startTick, LONG lowTick, LONG endTick) PURE;
  STDMETHOD(GetCursor)(LONG cursor[2]) PURE;
};

// The same enumerator handing out the comments' IZELComment faces.
QV_DEFINE_IID(IEnumZELComment, "{39AC0A31-FEC0-420C-8A1B-4E147B29F6F5}");
struct DECLSPEC_NOVTABLE IEnumZELComment : public IUnknown {
  STDMETHOD(Next)(ULONG count, LONG tickLimit, IZELComment **comments, ULONG *fetched) PURE;
  STDMETHOD(Clone)(IEnumZELComment **copy) PURE;
  STDMETHOD(Seek)(BOOL reverse, LONG startTick, LONG lowTick, LONG endTick) PURE;
  STDMETHOD(GetCursor)(LONG cursor[2]) PURE;
};

// The comments of one block, in the block's order, each with a reference.
QV_DEFINE_IID(IEnumTrevoComment, "{2CA4E024-3F50-11D1-9980-00C0DF492697}");
struct DECLSPEC_NOVTABLE IEnumTrevoComment : public IUnknown {
  STDMETHOD(Next)(ULONG count, ITrevoComment **comments, ULONG *fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumTrevoComment **copy) PURE;
};
