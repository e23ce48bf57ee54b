// The framework's document, view, document-class and view-class faces, declared in slot order
// ("slot N" counts IUnknown's three operations as 0-2). Operations that no object of the
// system implements keep their slot under a Reserved name; their implementations answer
// E_NOTIMPL. Texts: names read as automation strings (BSTR) where the callers read them so,
// IZELString elsewhere; out interface pointers carry one reference.
//
// Threads: every face lives on the GUI thread.
#pragma once

#include "framework/messaging/eventtable.h"
#include "platform/com/objidl.h"
#include "platform/com/objidl_storage.h"
#include "platform/vek/vek.h"
#include "utility/system/paths.h"
#include "utility/text/widestream.h"
#include "utility/text/zelstring.h"

struct IDocument;
struct IDocumentClass;
struct IDocumentSite;
struct IDocManager;
struct IDocView;
struct IViewClass;
struct IVEKApplication;
struct IEnumViews;
struct IEnumDocuments;
struct IEnumInterface;
struct ICustomDocument;
struct IDocFileDescr;

// The site document's undo history; only its id is needed here.
QV_DEFINE_IID(IUndoHistory, "{376B4751-F226-11D2-B84E-008048C36FE8}");

// ---------------------------------------------------------------------------------------
// Views and view classes

QV_DEFINE_IID(IView, "{51EA15C1-D849-4601-9D9D-3783ABE89035}");
struct IView : IUnknown {};

QV_DEFINE_IID(IDocView, "{CD8A64F2-48D2-11D1-8D03-00C0D1570D74}");
struct IDocView : IView {
  STDMETHOD(GetTitle)(IZELString **title) PURE;          // 3
  STDMETHOD(CanClose)(VARIANT_BOOL *ok) PURE;            // 4
  STDMETHOD(Close)() PURE;                               // 5
  STDMETHOD(SetViewNumber)(DWORD number) PURE;           // 6
  STDMETHOD(GetViewNumber)(DWORD *number) PURE;          // 7
  STDMETHOD(GetViewId)(ULONGLONG *viewId) PURE;          // 8
  STDMETHOD(Activate)() PURE;                            // 9
  STDMETHOD(GetViewClass)(IViewClass **viewClass) PURE;  // 10
  STDMETHOD(GetDocument)(IDocument **document) PURE;     // 11
  STDMETHOD(Reserved12)(IUnknown **out) PURE;            // 12: null, S_FALSE
};

QV_DEFINE_IID(IDocView2, "{BB2BB384-D4ED-11D1-B2EF-00600894D72A}");
struct IDocView2 : IDocView {
  STDMETHOD(GetSecondNumber)(DWORD *number) PURE;  // 13
  STDMETHOD(SetSecondNumber)(DWORD number) PURE;   // 14
};

QV_DEFINE_IID(IViewClass, "{CD8A64F1-48D2-11D1-8D03-00C0D1570D74}");
struct IViewClass : IVEKClassObject {
  STDMETHOD(GetInternalName)(BSTR *name) PURE;                       // 7
  STDMETHOD(GetModule)(HMODULE *module) PURE;                        // 8
  STDMETHOD(GetFlags)(DWORD *flags) PURE;                            // 9
  STDMETHOD(Initialise)() PURE;                                      // 10
  STDMETHOD(CreateView)(DWORD flags, IDocument *document, IDocView **view) PURE;  // 11
  STDMETHOD(EnumInterfaces)(IEnumInterface **items) PURE;            // 12
  STDMETHOD(ViewCountUp)(IDocView *view) PURE;                       // 13
  STDMETHOD(ViewCountDown)(IDocView *view) PURE;                     // 14
  STDMETHOD(GetViewCount)(DWORD reserved, DWORD *count) PURE;        // 15
  STDMETHOD(CreateCommandGroup)(IVEKCommandHandler *handler) PURE;   // 16
};

QV_DEFINE_IID(IDocViewClass, "{216EA591-42AF-11D2-B79C-008048C36FE8}");
struct IDocViewClass : IViewClass {};

// ---------------------------------------------------------------------------------------
// Enumerators

QV_DEFINE_IID(IEnumViews, "{AEE2AE50-5F2E-11D2-B3D7-008048E6CE18}");
struct IEnumViews : IUnknown {
  STDMETHOD(Next)(ULONG count, IDocView **items, ULONG *fetched) PURE;  // 3
  STDMETHOD(Skip)(ULONG count) PURE;                                    // 4
  STDMETHOD(Reset)() PURE;                                              // 5
  STDMETHOD(Clone)(IEnumViews **copy) PURE;                             // 6
};

QV_DEFINE_IID(IEnumDocuments, "{9589BA00-5F34-11D2-B3D7-008048E6CE18}");
struct IEnumDocuments : IUnknown {
  STDMETHOD(Next)(ULONG count, IDocument **items, ULONG *fetched) PURE;  // 3
  STDMETHOD(Skip)(ULONG count) PURE;                                     // 4
  STDMETHOD(Reset)() PURE;                                               // 5
  STDMETHOD(Clone)(IEnumDocuments **copy) PURE;                          // 6
};

// ---------------------------------------------------------------------------------------
// Documents

QV_DEFINE_IID(IDocument, "{CD8A64F4-48D2-11D1-8D03-00C0D1570D74}");
struct IDocument : IUnknown {
  STDMETHOD(GetDocumentClass)(IDocumentClass **documentClass) PURE;                    // 3
  STDMETHOD(GetDocManager)(IDocManager **manager) PURE;                                // 4
  STDMETHOD(GetApplication)(IVEKApplication **application) PURE;                       // 5
  STDMETHOD(GetParentDocument)(IDocument **parent) PURE;                               // 6
  STDMETHOD(GetTopDocument)(IDocument **top) PURE;                                     // 7
  // VARIANT_TRUE when the document changed since it was last saved; S_OK when modified.
  STDMETHOD(IsModified)(VARIANT_BOOL *modified) PURE;                                  // 8
  STDMETHOD(RelayToParent9)(DWORD a, void *b, void *c) PURE;                           // 9
  // Shows the view of a class as slot 11 does (handler: where slot 11 gives the command
  // handler); viewId names the view.
  STDMETHOD(ShowViewById)(DWORD viewClass, DWORD viewId, void *handler) PURE;          // 10
  STDMETHOD(RelayToParent11)(DWORD a, void *b, void *c) PURE;                          // 11
  STDMETHOD(Reserved12)() PURE;                                                        // 12
  STDMETHOD(CanCloseView)(IDocView *view, VARIANT_BOOL *ok) PURE;                      // 13
  STDMETHOD(AttachView)(IDocView *view) PURE;                                          // 14
  STDMETHOD(CloseView)(IDocView *view) PURE;                                           // 15
  STDMETHOD(EnumDocuments)(IEnumDocuments **items) PURE;                               // 16
  STDMETHOD(EnumViews)(IEnumViews **items) PURE;                                       // 17
  STDMETHOD(HasClassHandler)(DWORD viewClassId, VARIANT_BOOL *has, void *c) PURE;      // 18
  STDMETHOD(GetClassHandler)(DWORD viewClassId, IUnknown **handler, void *c) PURE;     // 19
  STDMETHOD(Close)() PURE;                                                             // 20
  STDMETHOD(SetActiveView)(IDocView *view, DWORD a, DWORD b) PURE;                     // 21
  STDMETHOD(GetViewCount)(DWORD *count) PURE;                                          // 22
  STDMETHOD(Reserved23)() PURE;                                                        // 23
  STDMETHOD(Activate)() PURE;                                                          // 24
  STDMETHOD(GetChildDocument)(DWORD classId, DWORD reserved, IDocument **child) PURE;  // 25
  STDMETHOD(GetDocumentClassId)(DWORD *classId) PURE;                                  // 26
  STDMETHOD(GetActiveView)(IDocView **view) PURE;                                      // 27
  STDMETHOD(CloseAllViews)() PURE;                                                     // 28
};

// A child part's storage persistence that also takes the save's flag when the save completes;
// asked before IPersistStorage.
QV_DEFINE_IID(IPersistStorageEx, "{0A7FB3F1-5EFC-43A0-B092-64DDAB8E1AA2}");
struct IPersistStorageEx : IUnknown {
  STDMETHOD(SaveCompleted)(IStorage *storage, DWORD flags) PURE;  // 3
};

// The storage-persistence face of a document's child parts. Part index 0 or 1.
QV_DEFINE_IID(IPersistStorageDocument, "{C60D5F9C-196E-4750-9450-251C268422D2}");
struct IPersistStorageDocument : IPersist {
  STDMETHOD(IsDirty)(DWORD part) PURE;                                                    // 4
  STDMETHOD(InitNew)(IStorage *storage, DWORD part) PURE;                                 // 5
  STDMETHOD(Load)(IStorage *storage, DWORD part, DWORD flags) PURE;                       // 6
  STDMETHOD(Save)(IStorage *storage, BOOL sameAsLoad, DWORD part, BOOL clearDirty) PURE;  // 7
  STDMETHOD(SaveCompleted)(IStorage *newStorage, DWORD part, DWORD flag) PURE;            // 8
  STDMETHOD(HandsOffStorage)(DWORD part) PURE;                                            // 9
};

// Part kinds of a child's part entry.
inline constexpr DWORD kPartStorage = 1;
inline constexpr DWORD kPartStream = 2;

QV_DEFINE_IID(IDocumentSite, "{CD8A64F0-48D2-11D1-8D03-00C0D1570D74}");
struct IDocumentSite : IUnknown {
  STDMETHOD(AddChildDocument)(IDocument *document) PURE;       // 3
  STDMETHOD(RemoveChildDocument)(IDocument *document) PURE;    // 4
  STDMETHOD(EnumChildDocuments)(IEnumDocuments **items) PURE;  // 5
  STDMETHOD(SetContainer)(void *container) PURE;               // 6
  STDMETHOD(AddPart)
  (IDocument *child, DWORD part, IUnknown *object, DWORD flags, IZELString *name,
   IZELString **givenName) PURE;                                                  // 7
  STDMETHOD(RelayToChildren8)(DWORD a) PURE;                                      // 8
  // A save begins (flags, path, mode, file-kind id, file-format interface); then its result
  // and its end (result, text).
  STDMETHOD(RelayToChildren9)(DWORD a, const WCHAR *path, DWORD c, void *d, void *e) PURE;  // 9
  STDMETHOD(RelayToChildren10)(DWORD a, void *b) PURE;                            // 10
  STDMETHOD(RelayToChildren11)(DWORD a, void *b) PURE;                            // 11
  STDMETHOD(CreateChildDocument)
  (DWORD reserved, IStorage *storage, IZELString *elementName, DWORD part, DWORD flags,
   IDocument **document) PURE;                                                               // 12
  STDMETHOD(ExcludeName)(IZELString *name) PURE;                                             // 13
  STDMETHOD(GetPersistStorageDocument)(DWORD reserved, IPersistStorageDocument **out) PURE;  // 14
  STDMETHOD(AddChildHandler)(IUnknown *child) PURE;                                          // 15
  STDMETHOD(RemoveChildHandler)(IUnknown *child) PURE;                                       // 16
};

// The program document's face towards the aggregate.
QV_DEFINE_IID(ICustomDocument, "{6786FCE0-0F95-11D1-8CC5-00C0D1570D74}");
struct ICustomDocument : IUnknown {
  STDMETHOD(GetName)(BSTR *name) PURE;                 // 3
  STDMETHOD(QueryYes)(VARIANT_BOOL *yes) PURE;         // 4
  STDMETHOD(Disconnect)() PURE;                        // 5
  STDMETHOD(Reserved6)(IUnknown **out) PURE;           // 6
  STDMETHOD(GetFlags)(DWORD *flags) PURE;              // 7
  STDMETHOD(GetUndoHistory)(IUnknown **history) PURE;  // 8
  // Makes the child's part of the index and kind: its flags and the part object.
  STDMETHOD(CreatePart)(DWORD part, DWORD kind, DWORD *flags, IUnknown **object) PURE;  // 9
  STDMETHOD(SetText)(IZELString *text) PURE;                                            // 10
  STDMETHOD(GetText)(IZELString **text) PURE;                                           // 11
  STDMETHOD(GetState)(DWORD *state) PURE;                                               // 12
  STDMETHOD(SetState)(DWORD state) PURE;                                                // 13
};

QV_DEFINE_IID(ICustomDocument2, "{3B1F470C-1731-4761-916A-B75F07F9E7F8}");
struct ICustomDocument2 : ICustomDocument {
  STDMETHOD(Relayed14)(DWORD a) PURE;                                      // 14
  STDMETHOD(Relayed15)(DWORD a, const WCHAR *path, DWORD c, void *d, void *e) PURE;  // 15
  STDMETHOD(Relayed16)(DWORD a, void *b) PURE;                             // 16
  STDMETHOD(Relayed17)(DWORD a, void *b) PURE;                             // 17
};

QV_DEFINE_IID(IFileDocument, "{37B47E10-45E8-11D2-B79F-008048C36FE8}");
struct IFileDocument : IUnknown {
  STDMETHOD(GetFileText)(IZELString **text) PURE;   // 3
  STDMETHOD(SetUntitledNumber)(DWORD number) PURE;  // 4
};

// The disk-buffering preferences the document manager hands out: the volume with the most
// free space when last chosen, the volume the user chose (empty: the one with the most free
// space) and whether the buffer is brought up to date regularly.
struct DiskBufferSettings {
  ZEL::String mostFreeDrive;
  ZEL::String chosenDrive;
  bool regularUpdate = true;
};

// The document manager as the framework reaches it. The disk-buffer and recovery operations
// (slots 35 to 40) answer plain values; the last throws XZEL when no document is made.
QV_DEFINE_IID(IDocManager, "{77B253A1-0F9F-11D1-8CC5-00C0D1570D74}");
struct IDocManager : IUnknown {
  STDMETHOD(GetApplication)(IVEKApplication **application) PURE;                // 3
  STDMETHOD(Reserved4)() PURE;                                                  // 4
  STDMETHOD(GetActiveDocument)(IDocument **document) PURE;                      // 5
  STDMETHOD(Reserved6)() PURE;                                                  // 6
  STDMETHOD(Reserved7)() PURE;                                                  // 7
  STDMETHOD(Reserved8)() PURE;                                                  // 8
  STDMETHOD(Reserved9)() PURE;                                                  // 9
  STDMETHOD(Reserved10)() PURE;                                                 // 10
  STDMETHOD(Reserved11)() PURE;                                                 // 11
  STDMETHOD(EnumFileKinds)(DWORD reserved, IUnknown **items) PURE;              // 12
  STDMETHOD(CreateNewDocument)(IUnknown *argument, IDocument **document) PURE;  // 13
  STDMETHOD(OpenDocumentByPath)
  (IZELString *path, DWORD mode, DWORD flags, IDocument **document) PURE;  // 14
  STDMETHOD(Reserved15)() PURE;                                            // 15
  STDMETHOD(Reserved16)() PURE;                                            // 16
  STDMETHOD(Reserved17)() PURE;                                            // 17
  STDMETHOD(Reserved18)() PURE;                                            // 18
  STDMETHOD(GetDocumentCount)(DWORD *count) PURE;                          // 19
  STDMETHOD(EnumDocuments)(IEnumDocuments **items) PURE;                   // 20
  STDMETHOD(Reserved21)() PURE;                                            // 21
  STDMETHOD(FindDocument)(IZELString *path, IDocument **document) PURE;    // 22
  STDMETHOD(SetActiveDocument)(IDocument *document) PURE;                  // 23
  STDMETHOD(DocumentGone)(IDocument *document) PURE;                       // 24
  STDMETHOD(CloseDocument)(IUnknown *object) PURE;                         // 25
  STDMETHOD(IsShuttingDown)(VARIANT_BOOL *shuttingDown) PURE;              // 26
  STDMETHOD(CreateNewDocumentWithMode)
  (DWORD mode, IUnknown *argument, IDocument **document) PURE;  // 27
  STDMETHOD(QuerySaveAsPath)
  (IDocument *document, LONG purposes, DWORD flags, IZELString **path, IDocFileDescr **kind,
   DWORD *options) PURE;  // 28
  STDMETHOD(CreateNewDocumentFromSettings)
  (DWORD mode, IUnknown *argument, IDocument **document, IZELString *settingsPath) PURE;  // 29
  STDMETHOD(OpenDocument)
  (IZELString *path, DWORD mode, DWORD flags, IDocument **document, HWND owner) PURE;  // 30
  STDMETHOD(QueryAppendFileKind)(IUnknown *reserved, IDocFileDescr **kind) PURE;       // 31
  STDMETHOD(QueryOpenPath)
  (IUnknown *reserved, HWND owner, IZELString *caption, IZELString **path) PURE;  // 32
  STDMETHOD(IsDocumentFile)(IZELString *path, VARIANT_BOOL *isDocument) PURE;     // 33
  STDMETHOD(OpenWithImporter)
  (IUnknown *reserved, IZELString *path, IUnknown *importer,
   VARIANT_BOOL onlyWithoutDocument) PURE;  // 34
  // 0, or -1 when the disk-buffer heap cannot be set up.
  STDMETHOD_(LONG, OpenMasterDiskBuffer)(bool startSampling) PURE;       // 35
  STDMETHOD(GetDiskBufferSettings)(DiskBufferSettings *settings) PURE;   // 36
  STDMETHOD_(bool, QueryRecover)() PURE;                                 // 37
  STDMETHOD_(bool, QueryRecoverDocument)(const ZEL::String &path) PURE;  // 38
  // The new document's data object, without a reference; null for another kind of document.
  STDMETHOD_(IUnknown *, CreateRecoveryDocument)(const ZEL::Path &path) PURE;  // 39
  // The name the next untitled document gets, written to the stream.
  STDMETHOD_(ZEL::WOStream &, FormatUntitledName)(ZEL::WOStream &stream) PURE;  // 40
  STDMETHOD(SaveDocument)(IUnknown *document) PURE;                             // 41
};

// ---------------------------------------------------------------------------------------
// Document classes

QV_DEFINE_IID(IDocumentClass, "{CD8A64F3-48D2-11D1-8D03-00C0D1570D74}");
struct IDocumentClass : IUnknown {
  STDMETHOD(GetApplication)(IVEKApplication **application) PURE;  // 3
  STDMETHOD(Reserved4)() PURE;                                    // 4
  STDMETHOD(Reserved5)() PURE;                                    // 5
  STDMETHOD(Reserved6)() PURE;                                    // 6
  STDMETHOD(Reserved7)() PURE;                                    // 7
  STDMETHOD(Reserved8)() PURE;                                    // 8
  STDMETHOD(Reserved9)() PURE;                                    // 9
  STDMETHOD(Reserved10)() PURE;                                   // 10
  STDMETHOD(Reserved11)() PURE;                                   // 11
  STDMETHOD(Reserved12)() PURE;                                   // 12
  STDMETHOD(Reserved13)() PURE;                                   // 13
  STDMETHOD(OnActivateDocument)(IDocument *document) PURE;        // 14
  STDMETHOD(Reserved15)() PURE;                                   // 15
  STDMETHOD(OnCloseDoc)(IDocument *document) PURE;                // 16
};

QV_DEFINE_IID(ICustomDocClass, "{7B542011-6854-11D1-B2A7-00600894D72A}");
struct ICustomDocClass : IVEKClassObject {
  STDMETHOD(GetDocumentClassName)(BSTR *name) PURE;  // 7
  STDMETHOD(GetFlags)(DWORD *flags) PURE;            // 8
  // The new document (IUnknown) for the manager and site, made from the stream or storage
  // of its saved part when one is given.
  STDMETHOD(CreateDocument)
  (IDocManager *manager, IDocumentSite *site, DWORD flags, IUnknown **document,
   IUnknown *source) PURE;                                                         // 9
  STDMETHOD(Reserved10)() PURE;                                                    // 10
  STDMETHOD(SetUpCommands)(IUnknown *owner) PURE;                                  // 11
  STDMETHOD(Reserved12)() PURE;                                                    // 12: 0
  STDMETHOD(GetTypeGuid)(const GUID **guid) PURE;                                  // 13
  STDMETHOD(MakeCommandGroup)(IVEKCommandHandler *handler, IUnknown *owner) PURE;  // 14
};

// Class 0x80000011: makes document aggregates.
QV_DEFINE_IID(IDocumentBaseClass, "{D6F52E82-B34D-11D3-80C7-005004AD3C53}");
struct IDocumentBaseClass : IVEKClassObject {
  STDMETHOD(CreateInstance)
  (IUnknown *documentClass, IUnknown *site, IUnknown *outer, BOOL flag,
   IUnknown **inner) PURE;  // 7
};

// Class 0x80000012: makes document-class aggregates.
QV_DEFINE_IID(IDocClassBaseClass, "{7B542012-6854-11D1-B2A7-00600894D72A}");
struct IDocClassBaseClass : IVEKClassObject {
  STDMETHOD(CreateInstance)(IUnknown **inner, IUnknown *outer, BYTE option) PURE;  // 7
};

namespace VEKClassIds {
inline constexpr DWORD DocumentAggregate = 0x80000011;
inline constexpr DWORD DocumentClassAggregate = 0x80000012;
}  // namespace VEKClassIds

// Document events of the program's documents (the aggregate's subject fires them).
// Framework events on the document manager's subject: a child was created and attached; a
// document starts to close. Arguments: the document, then its top document.
inline constexpr DWORD VEKEVENT_CHILD_CREATED = 0x80000000;
inline constexpr DWORD VEKEVENT_DOC_CLOSING = 0x80000001;

// Results of loading children.
inline constexpr HRESULT VEK_E_SETTINGS_UNREAD = static_cast<HRESULT>(0xA004820F);
inline constexpr HRESULT VEK_E_COMPONENT_LOAD = static_cast<HRESULT>(0xA0048210);
