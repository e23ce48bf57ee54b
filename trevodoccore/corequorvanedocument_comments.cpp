// The core document's comment operations through the undo history, the selection's clearing,
// the find settings' look-up and the reading of another file's data.
#include <exception>

#include "data/recording/trevomemdata.h"
#include "framework/uiservices/errorreport.h"
#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/objbase.h"
#include "trevodoccore/corequorvanedocument.h"
#include "utility/xzel.h"

namespace TrevoDocCore {

namespace {

constexpr DWORD kRecordOnlyFlag = 0x200000;
// ReadDataFromStorage shows no box for a report with this result, though it still returns null.
constexpr HRESULT kAlreadyReported = static_cast<HRESULT>(0xA004820F);
constexpr DWORD kReadDataCapacity = 200;

// HasFindSettings answers false while this is null, that is, until SetFindSettingsTest has been
// called.
FindSettingsTest g_findSettingsTest = nullptr;

}  // namespace

void SetFindSettingsTest(FindSettingsTest test) { g_findSettingsTest = test; }

HRESULT CoreQuorvaneDocument::AutoDeleteComment(ITrevoComment *comment) {
  return AutoDeleteComments(1, &comment);
}

// The whole array is checked and referenced before an action is made, so a null entry in third
// place rejects the call with E_INVALIDARG and the first two comments are not deleted either. A
// null array is accepted only with a count of 0.
HRESULT CoreQuorvaneDocument::AutoDeleteComments(DWORD count, ITrevoComment *const *comments) {
  if (count && !comments) return E_POINTER;
  std::vector<CComPtr<ITrevoComment>> list;
  list.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    if (!comments[i]) return E_INVALIDARG;
    list.emplace_back(comments[i]);
  }
  CComPtr<IAction> action;
  // Attach takes over the reference that the maker returns; plain assignment would add a second
  // one and leak the action.
  action.Attach(MakeDeleteCommentsAction(std::move(list)));
  if (!action) return E_NOTIMPL;
  return Execute(action);
}

void CoreQuorvaneDocument::RecordMessage(IMessage *message) {
  if (!message || IsClosing()) return;
  if (ISimpleMessageHandler *recorder = GetMacroRecorder()) recorder->HandleMessage(message);
}

HRESULT CoreQuorvaneDocument::AutoSetCommentText(ITrevoComment *comment, const ZEL::String &text) {
  if (!comment) return E_INVALIDARG;
  INT32 number = 0;
  comment->GetNumber(&number);
  // The recorder hears the change as the scripted message. Dispatching it as well would
  // run the document's own "SetCommentText" row and change the text twice.
  if (IVEKMessageMaker *maker = VEKMessageMaker::Get()) {
    // The maker copies the record and holds the string it points at.
    // The record of "SetCommentText": a number (VEKARG_UINT32) and a string (VEKARG_STRING).
    Trevo::RecordWriter record;
    record.U32(DWORD(number)).Text(text);
    CComPtr<IMessage> message;
    // Recording is optional here: if no message can be made, the recorder hears nothing and the
    // text change below still goes ahead.
    if (SUCCEEDED(maker->MakeMessage(VEKIds::SetCommentText, kRecordOnlyFlag, 0, nullptr,
                                     record.Data(), &message.p)))
      RecordMessage(message);
  }
  CComPtr<IAction> action;
  action.Attach(MakeCommentTextAction(comment, text));
  if (!action) return E_NOTIMPL;
  return Execute(action);
}

// The selection itself is emptied first, then its stored settings are removed. S_FALSE therefore
// means that the selection is empty but there was no registrar to remove anything from.
HRESULT CoreQuorvaneDocument::AutoClearSelection() {
  EmptySelection();
  ISettingsRegistrar *registrar = SettingsRegistrar();
  if (!registrar) return S_FALSE;
  IKeyFactory *keys = VEK::GetKeyFactory();
  if (!keys) return E_FAIL;
  CComPtr<ISettingsRegistrarKey> key;
  const HRESULT made = keys->CreateKey(VEKIds::SetSelection, 0, &key.p);
  // A success code that comes with a null key becomes E_FAIL, so Remove is not called without a
  // key.
  if (FAILED(made) || !key) return FAILED(made) ? made : E_FAIL;
  return registrar->Remove(key);
}

bool CoreQuorvaneDocument::HasFindSettings() {
  ISettingsRegistrar *registrar = SettingsRegistrar();
  IKeyFactory *keys = VEK::GetKeyFactory();
  if (!registrar || !keys || !g_findSettingsTest) return false;
  CComPtr<ISettingsRegistrarKey> key;
  if (FAILED(keys->CreateKey(VEKIds::Find, 0, &key.p)) || !key) return false;
  CComPtr<IUnknown> stored;
  if (FAILED(registrar->Lookup(key, &stored.p)) || !stored) return false;
  return g_findSettingsTest(stored);
}

// Returns data holding one reference that the caller must release, or null once the error has been
// reported.
ZELData::TrevoMemData *CoreQuorvaneDocument::ReadDataFromStorage(IStorage *storage) {
  // The new data is given the highest comment number of this document's own data: if that is 7, it
  // gets 7. Without own data it gets 0.
  LONG highestComment = 0;
  if (ZELData::TrevoMemData *own = GetMemData()) {
    CComPtr<ICommentContainer> comments;
    if (SUCCEEDED(
            own->QueryInterface(IID_ICommentContainer, reinterpret_cast<void **>(&comments.p))) &&
        comments)
      comments->GetLastCommentNumber(&highestComment);
  }
  CComPtr<ZELData::TrevoMemData> data;
  data.Attach(new ZELData::TrevoMemData(kReadDataCapacity, highestComment));  // counted from 1

  ZEL::String name;
  if (storage) {
    STATSTG stat{};
    if (SUCCEEDED(storage->Stat(&stat, STATFLAG_DEFAULT)) && stat.pwcsName) {
      name = ZEL::String(stat.pwcsName);
      // Stat allocates the name with the COM task allocator and leaves it to the caller to free,
      // so it is freed once the copy has been made.
      CoTaskMemFree(stat.pwcsName);
    }
  }
  if (name.IsEmpty()) name = DocPath();

  ZEL::ErrorReport report(nullptr, name);
  bool read = false;
  try {
    // A null storage skips ReadMap and takes the same E_FAIL path as a map that cannot be read.
    read = storage && data->ReadMap(storage, nullptr);
    if (!read) report.SetFromHResult(E_FAIL);
  } catch (const XZEL &e) {
    report.SetFromXZEL(e);
  } catch (const std::exception &e) {
    report.SetFromException(e);
  } catch (HRESULT hr) {
    report.SetFromHResult(hr);
  }
  // Detach passes the reference on to the caller. On the failure path below, the smart pointer
  // releases the half-read data instead.
  if (read) return data.Detach();
  if (report.result != kAlreadyReported) report.Show();
  return nullptr;
}

HRESULT CoreQuorvaneDocument::ReadFileData(DWORD, IStorage *storage, IRecordData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<ZELData::TrevoMemData> data;
  // Attach takes over the reference from ReadDataFromStorage and drops it on return, which is why
  // the interface handed out needs an AddRef of its own.
  data.Attach(ReadDataFromStorage(storage));
  if (!data) return E_FAIL;
  *out = static_cast<IRecordData *>(static_cast<ZELData::RecordDataFace *>(data.p));
  (*out)->AddRef();
  return S_OK;
}

}  // namespace TrevoDocCore
