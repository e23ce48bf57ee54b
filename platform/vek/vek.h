// Interfaces of the component framework's core library (libvek.so).
//
// The library exports DllGetClassObject. Its class object CLSID_VEKFrameWork is a service
// provider: QueryInterface on it hands out the process-wide service of each IID below. All
// services and the objects they make are immortal or reference counted, return HRESULTs and
// never let an exception out. Every service may be called from any thread: each guards its
// state with its own mutex and calls out to the caller's objects without holding it.
//
// Operations are declared in slot order; "slot N" counts IUnknown's three operations as 0-2.
// Strings cross the interfaces as IZELString (platform/vek/zelstring.h: in
// parameters are read through it, out parameters get a new string with one reference, made
// with the shared representation of kind 9 so that the caller's string type can adopt it).
// Out interface pointers are set to null first and carry one reference on success.
#pragma once

#include "platform/base/base.h"
#include "platform/com/oaidl.h"
#include "platform/com/objidl.h"
#include "platform/com/oleauto.h"
#include "platform/com/unknwn.h"
#include "platform/vek/vek_ids.h"

struct IZELString;    // the string face, platform/vek/zelstring.h
struct IBinInStream;  // the object-persistence streams of the storage layer
struct IBinOutStream;

struct IMessage;
struct IMessageHandler;
struct ISubject;
struct IObserver;
struct ISettingsRegistrarKey;
struct IMsgIdMessageClassObject;
struct IScriptWriter;  // the script text sinks, messages/script/scriptface.h
struct IHelpWriter;

// ---------------------------------------------------------------------------------------
// Persistence and messages

QV_DEFINE_IID(IPersistObject, "{7B3091F0-7395-11D2-81F7-00C0DFE13362}");
struct IPersistObject : IUnknown {
  STDMETHOD(Load)(IBinInStream *in) PURE;      // 3
  STDMETHOD(Save)(IBinOutStream *out) PURE;    // 4
  STDMETHOD(GetClassId)(DWORD *classId) PURE;  // 5
};

// Message flags the core library reads.
inline constexpr DWORD VEKMSG_SETTING = 0x20;        // the message is its own settings key
inline constexpr DWORD VEKMSG_VIEWSPECIFIC = 0x40;   // carries a view id
inline constexpr DWORD VEKMSG_TRANSIENT = 0x200000;  // never persisted

QV_DEFINE_IID(IMessage, "{D0C7F633-2902-11CF-8E78-00C0DF48DF77}");
struct IMessage : IPersistObject {
  STDMETHOD(GetId)(DWORD *id) PURE;        // 6
  STDMETHOD(GetFlags)(DWORD *flags) PURE;  // 7
  STDMETHOD(Clone)(IMessage **copy) PURE;  // 8
  // The message's data record from its type signature on (see IVEKMessageMaker); messages
  // without one answer E_NOTIMPL and null.
  STDMETHOD(GetData)(const void **data) PURE;     // 9
  STDMETHOD(SetSender)(const void *sender) PURE;  // 10: a plain pointer, or null
  STDMETHOD(IsSender)(const void *sender, VARIANT_BOOL *isSender) PURE;  // 11
  STDMETHOD(GetKey)(IUnknown **key) PURE;                                // 12
};

QV_DEFINE_IID(ISettingsMessage, "{B880A121-F53E-11D1-B30B-00600894D72A}");
struct ISettingsMessage : IMessage {};

QV_DEFINE_IID(IModifyMessage, "{DDEB6100-B63A-11D2-B801-008048C36FE8}");
struct IModifyMessage : IUnknown {
  STDMETHOD(SetId)(DWORD id) PURE;          // 3
  STDMETHOD(AddFlags)(DWORD mask) PURE;     // 4
  STDMETHOD(RemoveFlags)(DWORD mask) PURE;  // 5
};
QV_DEFINE_IID(IModifyMessageEx, "{79F4F09A-4F6D-47EA-8B83-14C47FC04EE2}");
struct IModifyMessageEx : IModifyMessage {};

QV_DEFINE_IID(IViewSpecificMessage, "{D24434F0-6C8A-11D3-80B4-005004AD3C53}");
struct IViewSpecificMessage : IUnknown {
  // View class id in the low, view id in the high 32 bits.
  STDMETHOD(GetViewId)(ULONGLONG *viewId) PURE;  // 3
};

// The key under which a settings registrar files an object. Two keys are the same key when
// their key texts are equal (ordinal). Keys made by IKeyFactory have the text
// "VEKId: <id decimal>" followed, for each further value, by ", <value decimal>" and, with a
// key GUID, by " " and the GUID in braces; a key made from a name has the name as its text.
// A setting message (flag 0x20) is its own key with the text "VEKId: <id decimal>", so it
// matches the key that CreateKey(id, 0) makes.
QV_DEFINE_IID(ISettingsRegistrarKey, "{8C9C3420-CD9C-11D1-B2EA-00600894D72A}");
struct ISettingsRegistrarKey : IUnknown {
  STDMETHOD(IsEqualKey)(ISettingsRegistrarKey *other) PURE;  // 3: S_OK equal, S_FALSE not
  STDMETHOD(GetKeyText)(IZELString **text) PURE;             // 4
  STDMETHOD(GetKeyGuid)(GUID *guid) PURE;                    // 5: S_FALSE and GUID_NULL: none
  STDMETHOD(GetId)(DWORD *id) PURE;                          // 6
};

// ---------------------------------------------------------------------------------------
// Handlers and the router

// The simple face of a handler; IMessageHandler's face answers it as well.
struct ISimpleMessageHandler : IUnknown {
  // 1 when handled, 0 when not.
  STDMETHOD_(int, HandleMessage)(IMessage *message) PURE;  // 3
};

QV_DEFINE_IID(IMessageHandler, "{35D41FE2-B563-11D2-B801-008048C36FE8}");
struct IMessageHandler : ISimpleMessageHandler {
  STDMETHOD(AddHandler)(IMessageHandler *child) PURE;        // 4
  STDMETHOD(RemoveHandler)(IMessageHandler *child) PURE;     // 5
  STDMETHOD(SetParent)(IMessageHandler *parent) PURE;        // 6
  STDMETHOD(GetTarget)(IMessageHandler **target) PURE;       // 7
  STDMETHOD_(bool, AcceptsMessage)(IMessage *message) PURE;  // 8
};

// Deliver offers the message to the target's HandleMessage (which walks the target's own
// tree): S_OK when it was handled, S_FALSE when not, E_POINTER for a null message or target.
QV_DEFINE_IID(IMessageRouter, "{3AEB28D1-CF32-11D1-B2EC-00600894D72A}");
struct IMessageRouter : IUnknown {
  STDMETHOD(Deliver)(IMessage *message, IMessageHandler *target) PURE;  // 3
};

// ---------------------------------------------------------------------------------------
// Subjects, observers and the observer registry

QV_DEFINE_IID(IObserver, "{F7D6C0D2-331F-11D1-8CEC-00C0D1570D74}");
struct IObserver : IUnknown {
  STDMETHOD(AttachTo)(ISubject *subject) PURE;                                    // 3
  STDMETHOD(OnObserverEvent)(ISubject *subject, DWORD eventId, void *args) PURE;  // 4
};

QV_DEFINE_IID(ISubject, "{F7D6C0D1-331F-11D1-8CEC-00C0D1570D74}");
struct ISubject : IUnknown {
  STDMETHOD(Notify)(DWORD eventId, void *args) PURE;                                // 3
  STDMETHOD(Attach)(IObserver *observer) PURE;                                      // 4
  STDMETHOD(Detach)(IObserver *observer) PURE;                                      // 5
  STDMETHOD(AttachForEvent)(IObserver *observer, DWORD eventId, DWORD flags) PURE;  // 6
};
using IVEKEventSink = ISubject;

// The event SubjectDestroyed passes (no arguments) to each observer still attached. The
// subject is being destroyed: an observer compares the pointer but does not call it.
inline constexpr DWORD VEKEVENT_SUBJECT_DESTROYED = 0x8000FFFF;

// Flags of IVEKObserverRegistry::NotifyEx.
inline constexpr DWORD VEKNOTIFY_NOPARENTS = 0x1;  // do not pass the event to parent subjects

// The registry keeps, per subject, its attachments in attachment order. It holds no
// reference on subjects or observers: they tell it when they go (SubjectDestroyed,
// ObserverDestroyed). An observer is attached once per subject: either for every event
// (Attach) or for a set of event ids (AttachForEvent, one id per call; the flags are kept
// for the caller and not interpreted). Attaching again answers S_FALSE; Attach after
// AttachForEvent widens the attachment to every event.
//
// Notify calls OnObserverEvent(subject, id, args) of each observer attached to the subject
// for that id, in attachment order; then, unless VEKNOTIFY_NOPARENTS, it does the same for
// the subject's parent subject (LinkSubject), its parent, and so on, still passing the
// subject that was notified. SubjectDestroyed tells each observer still attached to the
// subject (VEKEVENT_SUBJECT_DESTROYED) and forgets the subject, its attachments and its
// links. Observers attached while a notification runs are not called by
// it; observers detached or destroyed while it runs are not called after that. Observers'
// results are ignored: S_OK, or S_FALSE when no observer was called.
QV_DEFINE_IID(IVEKObserverRegistry, "{2B389B80-64B6-11D3-80B1-005004AD3C53}");
struct IVEKObserverRegistry : IUnknown {
  STDMETHOD(Attach)(ISubject *subject, IObserver *observer) PURE;        // 3
  STDMETHOD(Detach)(ISubject *subject, IObserver *observer) PURE;        // 4: S_FALSE: not attached
  STDMETHOD(Notify)(ISubject *subject, DWORD eventId, void *args) PURE;  // 5
  STDMETHOD(AttachForEvent)
  (ISubject *subject, IObserver *observer, DWORD eventId,
   DWORD flags) PURE;                                                                   // 6
  STDMETHOD(SubjectDestroyed)(ISubject *subject) PURE;                                  // 7
  STDMETHOD(ObserverDestroyed)(IObserver *observer) PURE;                               // 8
  STDMETHOD(NotifyEx)(ISubject *subject, DWORD eventId, void *args, DWORD flags) PURE;  // 9
  STDMETHOD(UnlinkSubject)(ISubject *subject) PURE;                                     // 10
  // Links the subject below a parent subject (replacing an earlier parent). A link that
  // would make a cycle answers E_INVALIDARG.
  STDMETHOD(LinkSubject)(ISubject *subject, ISubject *parent) PURE;  // 11
};

// ---------------------------------------------------------------------------------------
// The message factory (also the type-id registry)

// Id spaces are given to GUIDs on first request, from 1 upward, and stay the same for the
// life of the process; at most 0x7FFF spaces (the top bit marks constant ids). Names of ids
// are registered through RegisterIdName and by the message-class registry (a registered
// message class names its id with its script name); names compare case-insensitively.
// Text kind VEK_IDTEXT_GUID: "{GUID}-n" with the space's GUID and the number n in decimal.
QV_DEFINE_IID(IMessageFactory, "{E5140871-1524-11D1-8CCE-00C0D1570D74}");
struct IMessageFactory : IUnknown {
  STDMETHOD(GetIdSpace)(REFGUID guid, WORD *space) PURE;       // 3
  STDMETHOD(GetGuidOfIdSpace)(WORD space, GUID *guid) PURE;    // 4
  STDMETHOD(RegisterIdName)(DWORD id, IZELString *name) PURE;  // 5
  // Unknown id: S_FALSE and a null string.
  STDMETHOD(GetNameOfId)(DWORD reserved, DWORD id, IZELString **name) PURE;  // 6
  // Unknown name: S_FALSE, *id unchanged.
  STDMETHOD(GetIdOfName)(DWORD reserved, IZELString *name, DWORD *id) PURE;  // 7
  STDMETHOD(IdToText)(DWORD kind, DWORD id, IZELString **text) PURE;         // 8
  STDMETHOD(TextToId)(DWORD kind, IZELString *text, DWORD *id) PURE;         // 9
};
using IVEKTypeIdRegistry = IMessageFactory;

// ---------------------------------------------------------------------------------------
// Class objects and the class registry

QV_DEFINE_IID(IVEKClassObject, "{2EC7CEA3-1D34-11D2-B333-008048C36FE8}");
struct IVEKClassObject : IUnknown {
  STDMETHOD(GetClassId)(DWORD *classId) PURE;     // 3
  STDMETHOD(GetGuid)(const GUID **guid) PURE;     // 4
  STDMETHOD(GetName)(IZELString **name) PURE;     // 5
  STDMETHOD(IsOtherGuid)(const GUID *guid) PURE;  // 6
};

QV_DEFINE_IID(IGenericClassObject, "{5FCB46F0-0B1D-11D2-B325-008048C36FE8}");
struct IGenericClassObject : IVEKClassObject {
  STDMETHOD(CreateInstance)(IUnknown *outer, REFIID iid, void **object) PURE;  // 7
};

// The class object of a persistable type: makes its objects read from a stream.
QV_DEFINE_IID(IPersistClassObject, "{3AAE4790-6DF9-11D2-81EF-00C0DFE13362}");
struct IPersistClassObject : IGenericClassObject {
  STDMETHOD(CreateFromStream)(DWORD reserved, IBinInStream *in, IPersistObject **object) PURE;  // 8
};

// The class registry keeps one class object per 32-bit class id (a later registration of
// the same id replaces the earlier one and answers S_FALSE). Each registration belongs to a
// component: component 0 is the host (the program and the library's built-in classes, name
// empty); BeginExtension(name) opens the component of that name (the same name gives the
// same index; indices count from 1 in order of first use) until EndExtension. Components
// nest: EndExtension returns to the one that was open before.
// Categories: Register files the class object under a category GUID as well; EnumCategory
// lists a category's class objects in registration order, as IUnknown (an empty enumerator
// for a category without any). Enumerators' Next answers S_OK while it hands out the asked
// count, S_FALSE with fewer (0 at the end).
// CreateInstance: the class object's IGenericClassObject::CreateInstance. CreateAndLoad: a
// new instance (no outer object) loaded through its IPersistObject::Load from the stream.
// Unknown class ids answer REGDB_E_CLASSNOTREG.
// RevokeExtension withdraws every class object registered in the component of that name
// (and its category filings): S_OK, S_FALSE when it had none, E_INVALIDARG for an empty
// name. The component's index stays in use.
QV_DEFINE_IID(IVEKClassRegistry, "{3CAD4551-2F23-11D1-8CE9-00C0D1570D74}");
struct IVEKClassRegistry : IUnknown {
  STDMETHOD(CreateInstance)(IUnknown *outer, DWORD classId, REFIID iid, void **object) PURE;  // 3
  STDMETHOD(CreateAndLoad)(DWORD classId, IBinInStream *in, IUnknown **object) PURE;          // 4
  STDMETHOD(GetClassObject)(DWORD classId, REFIID iid, void **object) PURE;                   // 5
  STDMETHOD(RegisterClassObject)(IVEKClassObject *classObject) PURE;                          // 6
  STDMETHOD(Register)(IVEKClassObject *classObject, REFGUID category, DWORD flags) PURE;      // 7
  STDMETHOD(BeginExtension)(IZELString *name) PURE;                                           // 8
  STDMETHOD(EndExtension)() PURE;                                        // 9: S_FALSE: none open
  STDMETHOD(EnumCategory)(REFGUID category, IEnumUnknown **items) PURE;  // 10
  STDMETHOD(GetComponentIndex)(DWORD classId, DWORD *index) PURE;        // 11
  STDMETHOD(GetComponentName)(DWORD index, IZELString **name) PURE;      // 12
  STDMETHOD(RevokeExtension)(IZELString *name) PURE;                     // 13
};

// ---------------------------------------------------------------------------------------
// The message-class registry

// The class object of a scriptable message of one id: what the message-class registry asks
// (slots 3 to 8), then the scripting operations (the writers are the messages area's,
// messages/script/scriptface.h).
QV_DEFINE_IID(IMsgIdMessageClassObject, "{B08F5EBD-A5F1-428D-8EF6-1543888F973F}");
struct IMsgIdMessageClassObject : IUnknown {
  STDMETHOD(GetId)(DWORD *id) PURE;                                       // 3
  STDMETHOD(GetName)(BSTR *name) PURE;                                    // 4
  STDMETHOD(GetCategory)(BSTR *category) PURE;                            // 5
  STDMETHOD(GetDescription)(IZELString **description) PURE;               // 6
  STDMETHOD(IsAutomationMethod)(DWORD reserved, VARIANT_BOOL *yes) PURE;  // 7
  STDMETHOD(HasOptionFlag)(DWORD reserved, VARIANT_BOOL *yes) PURE;       // 8
  // The message of an automation call's positional arguments.
  STDMETHOD(CreateMessage)(DWORD reserved, DISPPARAMS *params, IMessage **message) PURE;  // 9
  // E_FAIL for a null message or writer.
  STDMETHOD(MessageToScript)
  (DWORD reserved, IMessage *message, IScriptWriter *writer, DWORD flags) PURE;   // 10
  STDMETHOD(WriteCall)(DWORD reserved, IScriptWriter *writer, DWORD flags) PURE;  // 11
  STDMETHOD(WriteHelp)(DWORD reserved, IHelpWriter *writer, DWORD flags) PURE;    // 12
};

// Registered message classes are kept in registration order with a reference; each gets
// the dispatch id VEK_FIRST_MESSAGE_DISPID + its registration number (0, 1, ...), which it
// keeps for the process's life. Script names compare case-insensitively (ASCII and Latin
// letters folded); the first class registered under a name wins. Registering the same
// object again answers S_FALSE. Lookups that find nothing answer S_FALSE and null.
inline constexpr LONG VEK_FIRST_MESSAGE_DISPID = 0x00010000;
QV_DEFINE_IID(IVEKMessageClassRegistry, "{C7482421-F548-4440-909D-C8E9FAFEEA10}");
struct IVEKMessageClassRegistry : IUnknown {
  STDMETHOD(Register)(DWORD reserved, IMsgIdMessageClassObject *classObject) PURE;    // 3
  STDMETHOD(Unregister)(DWORD reserved, IMsgIdMessageClassObject *classObject) PURE;  // 4
  STDMETHOD(EnumClasses)(DWORD reserved, IEnumUnknown **items) PURE;                  // 5
  STDMETHOD(FindByName)
  (DWORD reserved, IZELString *name,
   IMsgIdMessageClassObject **classObject) PURE;  // 6
  STDMETHOD(FindByDispId)
  (DWORD reserved, LONG dispId,
   IMsgIdMessageClassObject **classObject) PURE;  // 7
  STDMETHOD(GetDispId)
  (DWORD reserved, IMsgIdMessageClassObject *classObject,
   LONG *dispId) PURE;  // 8
};

// ---------------------------------------------------------------------------------------
// The framework core

// Start (re)registers the built-in classes; Stop releases every registration, attachment
// and message class the services hold, so that the program's objects are let go before it
// exits. The services answer between Stop and the next Start as well (with empty state).
// Start when started, or Stop when stopped, answers S_FALSE.
QV_DEFINE_IID(IVEKFrameworkCore, "{E99E1952-6188-11D3-80B1-005004AD3C53}");
struct IVEKFrameworkCore : IUnknown {
  STDMETHOD(Start)() PURE;  // 3
  STDMETHOD(Stop)() PURE;   // 4
};

// ---------------------------------------------------------------------------------------
// Settings registrar (class 0x80000001; the core also has one process-wide registrar)

// A store of objects and values by key (see ISettingsRegistrarKey). Lookups that find
// nothing here ask the parent registrar (SetParent, held with a reference); "local"
// operations do not. Values are 32-bit integers (also 16-bit and Boolean), doubles and
// strings; a default (Set...Default) is stored only when the key has no value yet. Lookups
// that find nothing answer E_FAIL and a null object (values: E_FAIL, out unchanged).
// A registrar persists through IPersistObject: its objects that persist themselves, in the
// order they were first stored, and its values; not its parent. Loading replaces both.
QV_DEFINE_IID(ISettingsRegistrar, "{8C9C3423-CD9C-11D1-B2EA-00600894D72A}");
struct ISettingsRegistrar : IUnknown {
  STDMETHOD(Store)(ISettingsRegistrarKey *key, IUnknown *object) PURE;         // 3: null clears
  STDMETHOD(Lookup)(ISettingsRegistrarKey *key, IUnknown **object) PURE;       // 4
  STDMETHOD(LookupLocal)(ISettingsRegistrarKey *key, IUnknown **object) PURE;  // 5
  STDMETHOD(HasKey)(ISettingsRegistrarKey *key) PURE;                          // 6: S_OK / S_FALSE
  STDMETHOD(SetInt32)(ISettingsRegistrarKey *key, DWORD value) PURE;           // 7
  STDMETHOD(SetInt16Default)(ISettingsRegistrarKey *key, WORD value) PURE;     // 8
  STDMETHOD(GetInt32)(ISettingsRegistrarKey *key, DWORD *value) PURE;          // 9
  STDMETHOD(GetInt16)(ISettingsRegistrarKey *key, WORD *value) PURE;           // 10
  STDMETHOD(GetBool)(ISettingsRegistrarKey *key, VARIANT_BOOL *value) PURE;    // 11
  STDMETHOD(GetDouble)(ISettingsRegistrarKey *key, double *value) PURE;        // 12
  STDMETHOD(SetDouble)(ISettingsRegistrarKey *key, double value) PURE;         // 13
  STDMETHOD(SetString)(ISettingsRegistrarKey *key, IZELString *value) PURE;    // 14
  STDMETHOD(GetString)(ISettingsRegistrarKey *key, IZELString **value) PURE;   // 15
  STDMETHOD(SetInt32Default)(ISettingsRegistrarKey *key, DWORD value) PURE;    // 16
  STDMETHOD(SetBoolDefault)(ISettingsRegistrarKey *key, VARIANT_BOOL value) PURE;  // 17
  STDMETHOD(SetDoubleDefault)(ISettingsRegistrarKey *key, double value) PURE;      // 18
  STDMETHOD(SetStyleDefault)(ISettingsRegistrarKey *key, DWORD style) PURE;        // 19
  STDMETHOD(GetStyle)(ISettingsRegistrarKey *key, DWORD *style) PURE;              // 20
  // Files a settings message under its own key (IMessage::GetKey), replacing the object
  // stored under that key before.
  STDMETHOD(StoreMessage)(IUnknown *message) PURE;         // 21
  STDMETHOD(ClearValue)(ISettingsRegistrarKey *key) PURE;  // 22
  STDMETHOD(Remove)(ISettingsRegistrarKey *key) PURE;      // 23: object and value
  STDMETHOD(Clone)(ISettingsRegistrar **copy) PURE;        // 24
  // The stored objects that are messages of the id space (high 16 bits of their id), in the
  // order they were first stored.
  STDMETHOD(EnumMessages)(WORD space, IEnumUnknown **items) PURE;  // 25
  STDMETHOD(SetParent)(ISettingsRegistrar *parent) PURE;           // 26: cycles: E_INVALIDARG
  STDMETHOD(GetParent)(ISettingsRegistrar **parent) PURE;          // 27
  STDMETHOD(DropLocal)() PURE;                                     // 28
};

// ---------------------------------------------------------------------------------------
// Key factory (class 0x8000000A)

// Keys are equal when made from equal inputs (their key texts, see ISettingsRegistrarKey).
// CreateInstance makes a key with id 0 (the form a stream reader fills).
QV_DEFINE_IID(IKeyFactory, "{9D2010C0-F064-11D1-B370-008048E6CE18}");
struct IKeyFactory : IGenericClassObject {
  STDMETHOD(CreateKeyFromName)(IZELString *name, ISettingsRegistrarKey **key) PURE;  // 8
  STDMETHOD(Reserved9)() PURE;                                                       // 9: E_NOTIMPL
  // value 0 adds nothing: CreateKey(id, 0) is the key of the message id alone.
  STDMETHOD(CreateKey)(DWORD id, DWORD value, ISettingsRegistrarKey **key) PURE;  // 10
  STDMETHOD(CreateKeyWithParams)
  (DWORD id, DWORD value, const GUID *keyGuid,
   ISettingsRegistrarKey **key) PURE;  // 11
  STDMETHOD(CreateKeyWith2)
  (DWORD id, DWORD value1, DWORD value2, const GUID *keyGuid,
   ISettingsRegistrarKey **key) PURE;  // 12
  STDMETHOD(CreateKeyWith2Wide)
  (DWORD id, DWORD value1, DWORD value2, ULONGLONG value3,
   ISettingsRegistrarKey **key) PURE;  // 13
  STDMETHOD(CreateKeyWith2Int)
  (DWORD id, DWORD value1, DWORD value2, LONG value3,
   ISettingsRegistrarKey **key) PURE;  // 14
  STDMETHOD(CreateKeyWith3)
  (DWORD id, DWORD value1, DWORD value2, DWORD value3, const GUID *keyGuid,
   ISettingsRegistrarKey **key) PURE;  // 15
};

// ---------------------------------------------------------------------------------------
// Message maker (class 0x80000007)

// Type signature of a data record: one hex digit per value, lowest first, ending at the
// first 0 digit.
enum VEKArgType : DWORD {
  VEKARG_UINT32 = 0x1,  // also bool
  VEKARG_INT32 = 0x2,
  VEKARG_DOUBLE = 0x3,
  VEKARG_ID = 0x4,      // 32-bit VEKId or command id
  VEKARG_STRING = 0x7,  // 8 bytes: a ZEL::String (pointer to the characters of a kind-9
                        // representation, the header 32 bytes before them) or null
  VEKARG_RECT = 0x8,    // 16 bytes
  VEKARG_INT64 = 0xB,
};

// The messages made here answer IMessage (with IPersistObject and ISettingsMessage),
// IModifyMessage(Ex), IViewSpecificMessage while flag 0x40 is set (the value is then the
// view id) and ISettingsRegistrarKey (its text "VEKId: <id>" only with flag 0x20, E_FAIL
// without, so only setting messages file under their own key). GetKey answers
// the key or parameter object given, else the message itself. Their class id is 0x80000007;
// they save and load id, flags, value, key object and data record through the binary
// streams (platform/vek/binstreams.h), and the class registry recreates them by that id.
// MakeMessage copies the data record: the 32-bit type signature at `record`, then the values
// packed little-endian with at most 4-byte alignment (so a double or pointer may sit at any
// multiple of 4); the copy holds a reference on every string in it. GetData answers the
// copy's type signature address. A null record makes a message without data. A signature
// with an unknown digit answers E_INVALIDARG.
QV_DEFINE_IID(IVEKMessageMaker, "{3AEB28D2-CF32-11D1-B2EC-00600894D72A}");
struct IVEKMessageMaker : IGenericClassObject {
  STDMETHOD(MakeIdMessage)
  (DWORD id, DWORD flags, ULONGLONG value, IUnknown *parameter, const GUID *messageType,
   IMessage **message) PURE;  // 8
  STDMETHOD(MakeMessage)
  (DWORD id, DWORD flags, ULONGLONG value, IUnknown *key, const void *record,
   IMessage **message) PURE;  // 9
};

// The class object of messages of an id and flags alone: the id-message maker (class
// 0x80000005), as MakeMessage makes them without a record, and the messages area's class
// object of IdMessage.
QV_DEFINE_IID(IMessageClass, "{B3FD47E0-B561-11D2-B801-008048C36FE8}");
struct IMessageClass : IPersistClassObject {
  STDMETHOD(MakeMessage)(DWORD id, DWORD flags, IMessage **message) PURE;  // 9
};

// ---------------------------------------------------------------------------------------
// Message collector (class 0x80000002)

// A collector made by the class's IGenericClassObject::CreateInstance (no outer object)
// answers IMessageHandler, IVEKMessageList and IMessageCollector. Its HandleMessage keeps
// every message offered (with a reference) and answers 1; its other handler operations
// answer E_NOTIMPL (AcceptsMessage: true). DeliverTo offers the kept messages, in the order
// they came, to the handler through the router; FinishDelivery lets them go.
QV_DEFINE_IID(IVEKMessageList, "{E0D94721-35FB-11D1-8CEF-00C0D1570D74}");
struct IVEKMessageList : IUnknown {
  STDMETHOD(AddMessage)(IMessage *message) PURE;        // 3
  STDMETHOD(DeliverAll)(IMessageHandler *target) PURE;  // 4
  STDMETHOD(GetCount)(DWORD *count) PURE;               // 5
};
QV_DEFINE_IID(IMessageCollector, "{C26E501E-B4CD-43DF-95DC-E8E48A6E9761}");
struct IMessageCollector : IUnknown {
  STDMETHOD(DeliverTo)(IMessageHandler *target) PURE;  // 3
  STDMETHOD(FinishDelivery)() PURE;                    // 4
};

// ---------------------------------------------------------------------------------------
// Boot log

// The library's own boot log writes each line to stderr as "ZELBOOTLOG: " + the text
// (US-ASCII; other characters, line breaks included, as "?"), one whole line per call, from
// any thread.
QV_DEFINE_IID(IVEKBootLog, "{EBAD47D0-A398-11D3-80C0-005004AD3C53}");
struct IVEKBootLog : IUnknown {
  STDMETHOD(Write)(IZELString *text) PURE;  // 3
};

// GetInfo: the tick count (GetTickCount) at which the log began; it does not change.
QV_DEFINE_IID(IVEKInfo, "{692CB895-4020-4F07-8F2E-F543E59DFFC5}");
struct IVEKInfo : IUnknown {
  STDMETHOD(GetInfo)(DWORD *startTick) PURE;  // 3
};

// The library's exports.
extern "C" {
using VEKDllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void **object);
using VEKDllCanUnloadNowFn = HRESULT (*)();
}
