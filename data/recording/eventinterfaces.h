// The interfaces of calculation enumerators and of event containers: ICalcEnum (how the code
// that makes a calculated float stream drives it), its host, the calculation-variables face,
// and IEventContainer, the event face of an event record channel.
#pragma once

#include "data/blocks/enuminterfaces.h"
#include "platform/com/com.h"

struct IUnitName;
struct IZELString;

// The host of calculation enumerators; its one operation takes an object it keeps with a
// reference, a value record and a value.
QV_DEFINE_IID(ICalcEnumHost, "{6C1B0F5E-3A47-4E0B-9C2D-5B8E7A1F4D36}");
struct DECLSPEC_NOVTABLE ICalcEnumHost : public IUnknown {
  STDMETHOD(Forward)(IUnknown *object, const void *record, LONG value) PURE;
};

// Result flags are read by the calculation host, which fixes their meaning.
QV_DEFINE_IID(ICalcEnum, "{532954A4-1807-428B-8A2B-8BB7282E74A6}");
struct DECLSPEC_NOVTABLE ICalcEnum : public IUnknown {
  STDMETHOD(ForwardToHost)(IUnknown *object, const void *record, LONG value) PURE;
  STDMETHOD(GetHost)(ICalcEnumHost **host) PURE;
  STDMETHOD(SetSettingsText)(IZELString *text, DWORD *flags) PURE;
  STDMETHOD(GetSettingsText)(IZELString **text) PURE;
  STDMETHOD(Clone)(DWORD reserved, ICalcEnum **clone) PURE;
  // sources: count IUnknown pointers (the first is used); units: unit names (the first).
  STDMETHOD(Attach)
  (LONG channel, LONG count, IUnknown *const *sources, IUnitName *const *units, double factor,
   LONG reserved) PURE;
  STDMETHOD(SetPosition)(LONG position) PURE;
  STDMETHOD(ReleaseSources)() PURE;
  STDMETHOD(FilterRequestFlags)(DWORD reserved, DWORD flags, DWORD *out) PURE;
  STDMETHOD(Reserved12)() PURE;
  STDMETHOD(Reserved13)() PURE;
  STDMETHOD(GetUnitsAndFactor)(double *factor, IUnitName **unit) PURE;
  STDMETHOD(GetResultFlags)(DWORD *flags) PURE;
  STDMETHOD(GetResultClassCode)(DWORD *code) PURE;
  STDMETHOD(GetRate)(EnumRate *rate) PURE;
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

// The comment enumerators that ICommentContainer makes: comments in time order (or reverse),
// each with a reference.
QV_DEFINE_IID(IEnumTrevoCommentEx, "{3D6E1B27-94C5-4F0A-8E21-7B5C0D9A6F14}");
struct DECLSPEC_NOVTABLE IEnumTrevoCommentEx : public IUnknown {
  STDMETHOD(Next)(ULONG count, ITrevoComment **comments, ULONG *fetched) PURE;
};
