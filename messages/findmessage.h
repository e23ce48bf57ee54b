// The find request: the faces of a find kind (ITrevoFind) and of its class object
// (IFindClass), the settings of a find (FindDialogData) and the message that carries them
// (FindDlgMessage, id 0x800C0028, flags 0x20). The kinds themselves are analysis/find's.
//
// Form of FindDlgMessage, after the VEKIdMessage form: u32 version 3; u32 SetAction,
// SelectMode, DataDisplayMode, ChannelIndex; f64 SelectTime; u32 Direction; u16 SelectAll
// (version 2 on); u32 SelectTimeUnit, u32 SelectTimeError, the counted SelectTimeText with
// every blank written as "_" and u32 check 987654 (version 3); then the Find as a shared
// object (null writes the null object). A version above 3 answers 0xA0048205, a bad check
// or a short read E_FAIL; either leaves the message as it was. FindType and FindData are
// not stored: they are rebuilt from the Find after reading (OnFindChanged).
//
// Threads: GUI thread. Exceptions: none cross the interfaces.
#pragma once

#include "data/recording/datainterfaces.h"
#include "framework/messaging/messages.h"
#include "messages/persistclass.h"
#include "messages/selection/selectionobject.h"
#include "trevodoccore/autotrevodoc.h"
#include "utility/text/zelstring.h"

namespace Trevo {

// The category under which every find kind's class object is registered.
inline constexpr GUID kFindCategory = {
    0xBDD6A900, 0x4AF4, 0x11D3, {0x80, 0xAD, 0x00, 0x50, 0x04, 0xAD, 0x3C, 0x53}};
// The id space of the find kinds' class ids (space << 16 | kind number).
inline constexpr GUID kFindKindSpace = {
    0xE137F080, 0x4BA6, 0x11D3, {0x80, 0xAD, 0x00, 0x50, 0x04, 0xAD, 0x3C, 0x53}};

inline constexpr DWORD kFindMessageFlags = 0x20;

// Flag word of a find kind's class object.
inline constexpr LONG FindFlagUserDirection = 0x01;  // the request's direction applies
inline constexpr LONG FindFlagForward = 0x02;
inline constexpr LONG FindFlagBackward = 0x04;       // searched backward without 0x01
inline constexpr LONG FindFlagAnyChannel = 0x08;     // the dialog offers "Any channel"
inline constexpr LONG FindFlagExactPosition = 0x20;  // the found position taken as it is
inline constexpr LONG FindFlagKeepStart = 0x40;      // a forward start is not moved a tick on
inline constexpr LONG FindFlagDataSpace = 0x80;      // searches the view's records or pages

// A find answers kFound (S_OK) or kNotFound (S_FALSE).
inline constexpr HRESULT kFound = S_OK;
inline constexpr HRESULT kNotFound = S_FALSE;

// A find kind: its settings, its search, its sub-dialog and its settings text.
QV_DEFINE_IID(ITrevoFind, "{341DBB00-454E-11D3-80AB-005004AD3C53}");
struct DECLSPEC_NOVTABLE ITrevoFind : public IPersistObject {
  // direction 1 forward, anything else backward; S_OK with *found, S_FALSE when nothing was
  // found. space: the data the positions refer to; page-aware kinds may change it.
  STDMETHOD(Find)
  (IAutoTrevoDoc *document, IRecordData *data, DWORD channel, LONG direction, ULONGLONG start,
   ULONGLONG *found, DataSpaceId *space) PURE;  // 6
  STDMETHOD(InitDialog)(HWND subDialog) PURE;   // 7
  STDMETHOD(ReadDialog)(HWND subDialog) PURE;   // 8
  // 0 when the kind handled the notification, 1 otherwise.
  STDMETHOD(OnDialogCommand)
  (HWND subDialog, UINT message, WPARAM wParam, LPARAM lParam) PURE;  // 9
  STDMETHOD(SetFindData)(const WCHAR *text) PURE;                     // 10
  // The BSTR given is freed and replaced; an empty text comes back as a null BSTR.
  STDMETHOD(GetFindData)(BSTR *text) PURE;  // 11
};

// The class object of a find kind.
QV_DEFINE_IID(IFindClass, "{13385F30-454D-11D3-80AB-005004AD3C53}");
struct DECLSPEC_NOVTABLE IFindClass : public IPersistClassObject {
  STDMETHOD(GetCategoryName)(IZELString **name) PURE;                                     // 9
  STDMETHOD(GetScriptName)(IZELString **name) PURE;                                       // 10
  STDMETHOD(GetDisplayName)(IAutoTrevoDoc *document, IZELString **name) PURE;             // 11
  STDMETHOD(GetDescription)(IUnknown *reserved, LONG direction, IZELString **text) PURE;  // 12
  STDMETHOD(GetDialogTemplate)(HGLOBAL *resource) PURE;                                   // 13
  STDMETHOD(GetFlags)(LONG *flags) PURE;                                                  // 14
  STDMETHOD(ResetDefaults)() PURE;                                                        // 15
};

// The class object of a find instance (its GetClassId, then the class registry), or null.
CComPtr<IFindClass> FindClassOf(ITrevoFind *find);
// The first class object of the find category whose script name has the length of name and
// equals it without regard to case, or null.
CComPtr<IFindClass> FindClassByScriptName(const ZEL::String &name);

enum FindSetAction : LONG {
  kSetActivePoint = 0,
  kSetPeriod = 1,
  kSetToPreviousPoint = 2,
  kSetEndOfSelection = 3
};
enum FindSelectMode : LONG { kSelectAfter = 0, kSelectAround = 1, kSelectBefore = 2 };
// How the view scrolls to show the found selection.
enum ViewDataPos : LONG {
  kViewDataVisible = 0,
  kViewDataCenter = 1,
  kViewDataLeft = 2,
  kViewDataRight = 3
};

// The settings of a find and select.
class FindDialogData {
 public:
  FindDialogData() = default;
  FindDialogData(const FindDialogData &) = default;
  FindDialogData &operator=(const FindDialogData &) = default;
  virtual ~FindDialogData() = default;

  // Where the selection lies around the found point (SelectMode).
  using SelectRegion = FindSelectMode;

  // Called after the data were read from a stream.
  virtual void OnFindChanged() {}

  // The form after the message part (see the file's comment). Read throws XZEL 0xA0048205
  // for a newer version and answers E_FAIL for a bad check or a short read.
  void WriteData(IBinOutStream *out) const;
  HRESULT ReadData(IBinInStream *in);

  LONG SelectTimeUnit = 2;  // 0 µs, 1 ms, 2 s, 3 min, 4 h
  LONG SelectTimeError = 0;
  ZEL::String SelectTimeText;
  bool SelectAll = false;
  LONG SetAction = kSetActivePoint;
  LONG SelectMode = kSelectAround;
  LONG DataDisplayMode = 0;
  LONG ChannelIndex = -1;  // -1 the top selected channel, -2 any channel
  double SelectTime = 1.0;
  CComPtr<ITrevoFind> Find;
  LONG Direction = 1;  // 1 forward, anything else backward
};

class FindDlgMessage : public VEKIdMessage, public FindDialogData {
 public:
  // 1: the defaults.
  FindDlgMessage();
  // 2: from the dialog.
  FindDlgMessage(LONG channelIndex, LONG setAction, LONG selectMode, double selectTime,
                 LONG selectTimeUnit, LONG selectTimeError, const ZEL::String &selectTimeText,
                 LONG dataDisplayMode, ITrevoFind *find, bool selectAll, LONG direction);
  // 3: from a script; the kind by its script name (none when no kind has it).
  FindDlgMessage(LONG channelIndex, LONG setAction, LONG selectMode, double selectTime,
                 LONG dataDisplayMode, bool selectAll, LONG direction, const ZEL::String &findType,
                 const ZEL::String &findData);
  // 4: a copy shares the Find.
  FindDlgMessage(const FindDlgMessage &other);

  IMessage *NewCopy() const override;
  DWORD ClassId() const override;

  // FindData and FindType from the Find; nothing without one.
  void OnFindChanged() override;

  // The parameters of the script command "Find" with the message's values.
  ZEL::String GetParameterText() const;
  // The same, under the name the catalogue's named messages share.
  ZEL::String ParamText() const { return GetParameterText(); }

  // The find message of a message, or null.
  static FindDlgMessage *Of(IUnknown *message);

  ZEL::String FindType;
  ZEL::String FindData;

 protected:
  HRESULT SaveOwn(IBinOutStream *out) override;
  HRESULT ReadOwn(IBinInStream *in) override;
  void CommitOwn() override;

 private:
  FindDialogData m_pending;
};

// The parameter text of a find message (the script command's MessageText); empty for another.
ZEL::String FindDlgMessageParamText(IMessage *message);

// The persist class of FindDlgMessage (class id number 15 of the document's message space).
IPersistClassObject *FindDlgMessagePersistClass();

}  // namespace Trevo
