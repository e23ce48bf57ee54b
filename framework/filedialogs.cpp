#include "framework/filedialogs.h"

#include <algorithm>
#include <mutex>

#include "framework/application.h"
#include "framework/framework_res.h"
#include "framework/messages.h"
#include "platform/com/atlbase.h"
#include "platform/owl/filename.h"
#include "platform/win/msgbox.h"
#include "platform/win/types.h"
#include "utility/filesys.h"
#include "utility/formatstream.h"
#include "utility/resstring.h"
#include "utility/userpaths.h"

namespace {

// The order of a kind without the ordering face.
constexpr LONG kDefaultOrder = 100;
// FOS_DEFAULTNOMINIMODE and the data flags the open dialog carries over.
constexpr DWORD kDefaultNoMiniMode = 0x20000000;
constexpr DWORD kCarriedFlags = 0x2 | 0x800 | 0x2000 | 0x8000 | 0x10000;
// The question box: Yes and No, question icon, No as default.
constexpr UINT kQuestionStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
constexpr UINT kWarningStyle = MB_OK | MB_ICONEXCLAMATION;
// The id space of the save dialog's boxes.
constexpr GUID kSaveDialogSpace = qv::MakeGuid("{DB873D41-A619-4243-BC9B-8C27FF2186F4}");

ZEL::String ExtensionOf(IDocFileDescr *kind) {
  ZEL::String text;
  if (kind) kind->GetExtension(text.Out());
  return text;
}

ZEL::String DescriptionOf(IDocFileDescr *kind) {
  ZEL::String text;
  if (kind) kind->GetDescription(text.Out());
  return text;
}

LONG OrderOf(IDocFileDescr *kind) {
  CComPtr<IDocFileDescrOrder> order;
  LONG n = kDefaultOrder;
  if (SUCCEEDED(
          kind->QueryInterface(IID_IDocFileDescrOrder, reinterpret_cast<void **>(&order.p))) &&
      order && FAILED(order->GetOrder(&n)))
    n = kDefaultOrder;
  return n;
}

std::u16string Lower(std::u16string s) {
  for (char16_t &c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

bool SameIgnoringCase(const ZEL::String &a, const ZEL::String &b) {
  return Lower(a.ToStdWString()) == Lower(b.ToStdWString());
}

// The extension of a name, without its dot; empty when it has none.
ZEL::String ExtensionOfName(const ZEL::String &name) {
  std::u16string ext = owl::TFileName(name.ToStdWString()).GetParts(owl::TFileName::Ext);
  if (!ext.empty() && ext.front() == u'.') ext.erase(0, 1);
  return ZEL::String::FromStdWString(ext);
}

// The name without its extension (and its dot).
ZEL::String WithoutExtension(const ZEL::String &name) {
  owl::TFileName parts(name.ToStdWString());
  return ZEL::String::FromStdWString(parts.StripParts(owl::TFileName::Ext).GetFullFileName());
}

ZEL::String Text(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

// A string-table text with the file name as its argument 1.
ZEL::String WithName(UINT id, const ZEL::String &name) {
  ZEL::OFormatStringStream format(Text(id));
  format << name;
  return format.str();
}

DWORD SaveDialogBoxId(int number) {
  return DWORD(VEK::IdSpaceOf(kSaveDialogSpace)) << 16 | DWORD(number);
}

}  // namespace

// ---- The common data

VEK::OpenSaveData::OpenSaveData(int maxPath)
    : MaxPath(maxPath > 0 ? maxPath : 260), m_buffer(size_t(MaxPath), u'\0') {
  FileName = m_buffer.data();
}

void VEK::OpenSaveData::SetFilter(const WCHAR *filter) {
  m_filter = filter ? std::u16string(filter) : std::u16string();
  std::replace(m_filter.begin(), m_filter.end(), u'|', u'\0');
  while (m_filter.size() < 2 || m_filter.compare(m_filter.size() - 2, 2, std::u16string(2, u'\0')))
    m_filter.push_back(u'\0');
}

bool VEK::OpenSaveData::SetFileName(const ZEL::String &text) {
  if (text.length() >= ULONG(MaxPath)) return false;
  std::copy(text.c_str(), text.c_str() + text.length() + 1, FileName);
  return true;
}

// ---- The save-as data

VEK::SaveAsOFNData::SaveAsOFNData(LONG kindMask, IEnumDocFileDescr *kindList,
                                  IDocFileDescr *selected, const ZEL::String &givenPath,
                                  int maxPath)
    : OpenSaveData(maxPath), path(givenPath), selectedKind(selected) {
  if (selectedKind) selectedKind->AddRef();
  if (kindList) {
    AddKinds(kindMask, kindList);
  } else if (selected) {
    selected->AddRef();
    kinds.Add(selected);
  }

  ZEL::String filter;
  for (ULONG i = 0; i < kinds.GetCount(); ++i) {
    IDocFileDescr *kind = kinds[i];
    if (kind == selectedKind) FilterIndex = int(i + 1);
    ZEL::String ext = ExtensionOf(kind);
    filter += DescriptionOf(kind);
    filter += u" (*.";
    filter += ext;
    filter += u")|*.";
    filter += ext;
    filter += u"|";
  }
  filter += u"|";
  SetFilter(filter);

  if (selectedKind)
    defaultExtension = ExtensionOf(selectedKind);
  else if (kinds.GetCount() > 0)
    defaultExtension = ExtensionOf(kinds[0]);
  DefExt = defaultExtension;
  Flags |= kFlags;

  owl::TFileName name(path.ToStdWString());
  std::u16string folder =
      owl::TFileName(name).StripParts(owl::TFileName::File | owl::TFileName::Ext).Canonical();
  if (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  initialFolder = ZEL::String::FromStdWString(folder);
  InitialDir = initialFolder;

  if (name.HasParts(owl::TFileName::Ext)) {
    fileName = ZEL::String::FromStdWString(name.GetParts(owl::TFileName::File));
    fileName += u".";
    fileName += defaultExtension;
  } else {
    fileName =
        ZEL::String::FromStdWString(name.GetParts(owl::TFileName::File | owl::TFileName::Ext));
  }
  // A proposal too long for the buffer is cut there (it is only a proposal).
  ULONG n = std::min(fileName.length(), ULONG(MaxPath - 1));
  std::copy(fileName.c_str(), fileName.c_str() + n, FileName);
  FileName[n] = u'\0';
}

VEK::SaveAsOFNData::~SaveAsOFNData() {
  if (selectedKind) selectedKind->Release();
}

void VEK::SaveAsOFNData::AddKinds(LONG kindMask, IEnumDocFileDescr *kindList) {
  if (!kindList) return;
  kindList->Reset();
  struct Kept {
    IDocFileDescr *kind;
    LONG order;
  };
  std::vector<Kept> kept;
  for (;;) {
    IDocFileDescr *kind = nullptr;
    ULONG fetched = 0;
    if (kindList->Next(1, &kind, &fetched) != S_OK || !kind) break;
    LONG mask = 0;
    if (SUCCEEDED(kind->GetUsageMask(&mask)) && (mask & kindMask) != 0) {
      kept.push_back({kind, OrderOf(kind)});
    } else {
      kind->Release();
    }
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Kept &a, const Kept &b) { return a.order < b.order; });
  for (const Kept &k : kept) kinds.Add(k.kind);
}

void VEK::SaveAsOFNData::OnTypeChange(SaveDialogSite &site) {
  int i = site.GetFilterIndex() - 1;
  if (i < 0 || ULONG(i) >= kinds.GetCount()) return;
  ZEL::String newExt = ExtensionOf(kinds[ULONG(i)]);
  site.SetDefaultExtension(newExt);
  if (!site.ShowsExtensions()) return;
  ZEL::String name;
  if (!site.GetFileNameText(name, MaxPath)) return;
  ZEL::String ext = ExtensionOfName(name);
  if (ext.IsEmpty() || SameIgnoringCase(ext, newExt)) return;
  for (ULONG k = 0; k < kinds.GetCount(); ++k) {
    if (SameIgnoringCase(ExtensionOf(kinds[k]), ext)) {
      ZEL::String renamed = WithoutExtension(name);
      renamed += u".";
      renamed += newExt;
      site.SetFileNameText(renamed);
      return;
    }
  }
}

bool VEK::SaveAsOFNData::OnFileOk(ZEL::String &chosen, int extOffset, bool extensionDifferent) {
  ULONG defLength = defaultExtension.length();
  if (!extensionDifferent && extOffset > 0 && ULONG(extOffset) <= chosen.length()) {
    ZEL::String typed;
    typed.AppendSub(chosen, ULONG(extOffset), chosen.length() - ULONG(extOffset));
    if (typed != defaultExtension && defLength > 3 && ULONG(extOffset) + defLength < ULONG(MaxPath))
      chosen.Replace(ULONG(extOffset), typed.length(), defaultExtension);
  }

  static std::once_flag once;
  static ZEL::String caption;
  static DWORD boxIds[2];
  std::call_once(once, [] {
    caption = Text(IDS_FILE_SAVE_AS);
    boxIds[0] = SaveDialogBoxId(22);
    boxIds[1] = SaveDialogBoxId(23);
  });

  if (chosen.length() >= ULONG(MaxPath)) {
    VEK::AppMessageBox(nullptr, WithName(IDS_FILE_PATH_TOO_LONG, chosen), caption, kWarningStyle,
                       boxIds[1]);
    return true;
  }
  if (ZEL::FileExists(chosen) &&
      VEK::AppMessageBox(nullptr, WithName(IDS_FILE_REPLACE_QUESTION, chosen), caption,
                         kQuestionStyle, boxIds[0]) != IDYES)
    return true;
  SetFileName(chosen);
  return false;
}

int VEK::SaveAsOFNData::OnExecuted(int result) {
  if (result != IDOK) return result;
  if (FileName[0] != u'\0') path = GetFileName();
  int i = FilterIndex - 1;
  if (i >= 0 && ULONG(i) < kinds.GetCount()) {
    IDocFileDescr *kind = kinds[ULONG(i)];
    kind->AddRef();
    if (selectedKind) selectedKind->Release();
    selectedKind = kind;
  }
  return IDOK;
}

// ---- The open dialog

DWORD VEK::OpenDialogOptions(DWORD current, DWORD dataFlags) {
  return current | kDefaultNoMiniMode | (dataFlags & kCarriedFlags);
}

VEK::OpenDialogSetup VEK::PlanOpenDialog(const OpenDialogData &data, DWORD currentOptions,
                                         const WCHAR *title) {
  OpenDialogSetup setup;
  setup.options = OpenDialogOptions(currentOptions, data.Flags);
  if (title) setup.title = title;
  setup.client = kOpenDialogClient;
  if (data.DefExt) setup.defaultExtension = data.DefExt;
  if (data.InitialDir) setup.folder = data.InitialDir;
  setup.fileName = data.GetFileName();
  setup.types = data.templates;
  setup.typeIndex = data.FilterIndex > 0 ? UINT(data.FilterIndex) : 0;
  for (const ZEL::String &place : {Util::GetUserDataPath(), Util::GetUserSettingsPath()})
    if (!place.IsEmpty() && ZEL::FileExists(place)) setup.places.push_back(place);
  return setup;
}

int VEK::StoreOpenResult(OpenSaveData &data, const ZEL::String &path, UINT typeIndex) {
  if (!data.SetFileName(path)) return 3;
  data.FilterIndex = int(typeIndex);
  return IDOK;
}
