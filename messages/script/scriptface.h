// The scripting face of message class objects and the sinks they write into.
//
// A script command's class object answers IMsgIdMessageClassObject (platform/vek/vek.h),
// whose scripting slots use the writers declared here: it builds its message from automation
// arguments and writes a message, a default call or its help as text. The text goes to an
// IScriptWriter, which makes call lines, array declarations and assignments through its
// builders, or to an IHelpWriter, one line at a time. Script text is written and recognised
// here, never run.
//
// Strings cross these interfaces as IZELString (in parameters are read, out parameters get
// a new string with one reference), except the texts handed to IScriptWriter::Write and
// IHelpWriter::WriteLine, which are plain NUL-ended UTF-16. Out interface pointers are set
// to null first and carry one reference on success. Threads: GUI thread.
#pragma once

#include "platform/com/oaidl.h"
#include "platform/vek/vek.h"

struct IZELString;

// Type codes of the values handed to the builders.
enum ScriptTypeCodes : DWORD {
  kScriptPlain = 0,     // written unchanged
  kScriptVariable = 1,  // the name of a script variable
  kScriptText = 2,      // a text, written as a string literal
  kScriptArray = 3,     // an array
  kScriptRect = 4,      // a rectangle: an array of four integers
  kScriptBool = 5,      // a truth value
};

// Write flags: no Begin and End comment lines around a block; a comment line.
inline constexpr DWORD kScriptNoBlockComments = 0x10000000;
inline constexpr DWORD kScriptCommentLine = 0x20000000;

QV_DEFINE_IID(IScriptCallBuilder, "{6B1C2D90-3F4E-4A51-9C02-7E8D1A2B3C41}");
struct IScriptCallBuilder : IUnknown {
  STDMETHOD(Begin)(IZELString *objectName, IZELString *command) PURE;            // 3
  STDMETHOD(AddArgument)(IZELString *name, IZELString *value, DWORD code) PURE;  // 4
  STDMETHOD(GetText)(IZELString **text) PURE;                                    // 5
};

QV_DEFINE_IID(IScriptArrayBuilder, "{6B1C2D91-3F4E-4A51-9C02-7E8D1A2B3C41}");
struct IScriptArrayBuilder : IUnknown {
  STDMETHOD(SetName)(IZELString *name) PURE;             // 3
  STDMETHOD(AddElement)(IZELString *element) PURE;       // 4
  STDMETHOD(GetText)(IZELString **declaration) PURE;     // 5
  STDMETHOD(GetReference)(IZELString **reference) PURE;  // 6
};

QV_DEFINE_IID(IScriptAssignmentBuilder, "{6B1C2D92-3F4E-4A51-9C02-7E8D1A2B3C41}");
struct IScriptAssignmentBuilder : IUnknown {
  STDMETHOD(SetName)(DWORD reserved, IZELString *variable) PURE;            // 3
  STDMETHOD(SetValue)(DWORD reserved, IZELString *value, DWORD code) PURE;  // 4
  STDMETHOD(GetText)(DWORD reserved, IZELString **text) PURE;               // 5
};

QV_DEFINE_IID(IScriptWriter, "{2ABE7A90-6070-4A7C-B3DF-018686E68DE9}");
struct IScriptWriter : IUnknown {
  STDMETHOD(Write)(const WCHAR *text, DWORD flags) PURE;  // 3
  // A repeat construct over the blocks of the data.
  STDMETHOD(WriteRepeatSelectEach)(DWORD argument, DWORD flags) PURE;  // 4
  // A wait statement of the mode (0 for, 1 until, 2 until the next) and seconds.
  STDMETHOD(WriteWait)
  (DWORD reserved, DWORD mode, double seconds, double zone,
   DWORD flags) PURE;                                                                 // 5
  STDMETHOD(NewCall)(DWORD reserved, IScriptCallBuilder **builder) PURE;              // 6
  STDMETHOD(NewArray)(DWORD reserved, IScriptArrayBuilder **builder) PURE;            // 7
  STDMETHOD(NewAssignment)(DWORD reserved, IScriptAssignmentBuilder **builder) PURE;  // 8
  // The name of the script object whose methods the calls invoke.
  STDMETHOD(GetObjectName)(DWORD reserved, IZELString **name) PURE;  // 9
  // "variable.member".
  STDMETHOD(MemberName)(IZELString *variable, IZELString *member, IZELString **name) PURE;  // 10
  // The object of a variable assigned to a member property.
  STDMETHOD(AssignObject)
  (IZELString *member, IZELString *variable, DWORD reserved, DWORD flags) PURE;  // 11
  // A call of a member with count arguments: their names and values.
  STDMETHOD(CallMember)
  (IZELString *member, ULONG count, const WCHAR *const *names, const VARIANT *values,
   DWORD flags) PURE;  // 12
  // A new object of the ProgID into the variable.
  STDMETHOD(CreateObject)(IZELString *variable, const WCHAR *progId, DWORD flags) PURE;  // 13
  // The script variable of the document of the index.
  STDMETHOD(GetDocumentVariable)(LONG index, IZELString **name) PURE;  // 14
};

// The variable names of a script writer that offers them: a name not yet used for a base,
// and a name taken.
QV_DEFINE_IID(IScriptVariableNames, "{ADA4BD1D-15C9-4048-AEC5-446372C47349}");
struct IScriptVariableNames : IUnknown {
  STDMETHOD(UniqueName)(const WCHAR *base, IZELString **name) PURE;  // 3
  STDMETHOD(RegisterName)(IZELString *name) PURE;                    // 4
};

QV_DEFINE_IID(IHelpWriter, "{6B1C2D93-3F4E-4A51-9C02-7E8D1A2B3C41}");
struct IHelpWriter : IUnknown {
  STDMETHOD(WriteLine)(const WCHAR *text, DWORD flags) PURE;  // 3
};

// What a script editor hands a linked dialog: the script language of its host, the line the
// caret is on, and the evaluation of an expression.
QV_DEFINE_IID(IScriptHost, "{6B1C2D94-3F4E-4A51-9C02-7E8D1A2B3C41}");
struct IScriptHost : IUnknown {
  STDMETHOD(GetLanguage)(BSTR *language) PURE;  // 3
};
QV_DEFINE_IID(IScriptLineSource, "{6B1C2D95-3F4E-4A51-9C02-7E8D1A2B3C41}");
struct IScriptLineSource : IUnknown {
  STDMETHOD(GetCurrentLine)(BSTR *line) PURE;  // 3
};
QV_DEFINE_IID(IScriptEvaluator, "{48F6618D-BFE8-4278-83CC-E2013F8C79E8}");
struct IScriptEvaluator : IUnknown {
  STDMETHOD(Evaluate)(BSTR expression, VARIANT *result) PURE;  // 3
};

QV_DEFINE_IID(IScriptLinkedDialog, "{08D1965D-7D59-4298-AC17-E9C91433C178}");
struct IScriptLinkedDialog : IUnknown {
  // Always S_OK; found is VARIANT_FALSE unless the line calls the command, whose name then
  // spans [start, end) of the line.
  STDMETHOD(FindCallInLine)
  (DWORD reserved, IScriptHost *host, IScriptLineSource *line, VARIANT_BOOL *found, ULONG *start,
   ULONG *end) PURE;  // 3
  // Sends the command's message to target's IMessageHandler; S_FALSE in every case.
  STDMETHOD(OpenDialog)
  (DWORD reserved1, DWORD reserved2, HWND owner, IScriptHost *host, IScriptLineSource *line,
   IUnknown *target) PURE;  // 4
};

