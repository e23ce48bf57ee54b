/*
 * Holds the program's commands in one slot table and carries user actions from a handle to the
 * handler behind it. The class object builds a CommandImpl from plain values or from resources,
 * and the constructor puts it into the table as its last step. By-handle calls look the slot up
 * and pass the command's id to its handler, while EnumCommands hands out a sorted, counted
 * snapshot. The table does not keep commands alive: each takes itself out when destroyed. The free
 * functions at the end mostly reach the class object through the class registry and wrap its
 * calls.
 */
#include <algorithm>
#include <mutex>
#include <vector>

#include "framework/classobject.h"
#include "framework/commands/commandimpl.h"
#include "framework/commands/commandpath.h"
#include "framework/commands/commandtable.h"
#include "framework/commands/hotkeys.h"
#include "framework/messaging/subject.h"
#include "platform/com/atlbase.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/memory.h"
#include "platform/win/accel.h"
#include "utility/text/resstring.h"
#include "utility/diagnostics/trace.h"

namespace {

utl::trace::TraceGroup CommandTrace(u"VEKCommands", false);

// Built on first use, so a command constructed during another file's static initialisation finds a
// ready table.
VEK::CommandSlots<CommandImpl> &Table() {
  static VEK::CommandSlots<CommandImpl> table;
  return table;
}
DWORD g_sequence = 0;
std::atomic<DWORD> g_liveCommands{0};

ZEL::String StringOf(IZELString *text) {
  return text ? ZEL::String::FromInterface(text) : ZEL::String();
}

void HandOut(const ZEL::String &text, IZELString **out) {
  if (out) text.GetInterface(out);
}

// The bits of a packed device-independent bitmap: after the header and its colour table.
Gdiplus::Bitmap *BitmapOfPackedDib(HGLOBAL memory) {
  auto *bmi = static_cast<const BITMAPINFO *>(GlobalLock(memory));
  if (!bmi) return nullptr;
  const BITMAPINFOHEADER &h = bmi->bmiHeader;
  // Without biClrUsed, images of up to 8 bits have a full palette and deeper ones none. An 8-bit
  // image with a 40-byte header therefore has 256 colours of 4 bytes and its bits at offset 40 +
  // 1024 = 1064.
  DWORD colours = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? 1u << h.biBitCount : 0u);
  // With bit-field compression three 4-byte colour masks follow a 40-byte header, so a 32-bit
  // image without a palette has its bits at 52; longer headers contain the masks themselves.
  DWORD offset = h.biSize + colours * 4 + (h.biCompression == 3 && h.biSize == 40 ? 12 : 0);
  Gdiplus::GpBitmap *bitmap = nullptr;
  Gdiplus::GdipCreateBitmapFromGdiDib(
      bmi, const_cast<BYTE *>(reinterpret_cast<const BYTE *>(bmi) + offset), &bitmap);
  GlobalUnlock(memory);
  return bitmap;
}

// The first entry of an accelerator table resource; none when missing or empty.
VEK::Accelerator FirstAccelerator(HMODULE module, DWORD id) {
  VEK::Accelerator shortcut;
  HACCEL table = LoadAcceleratorsW(module, MAKEINTRESOURCEW(id & 0xFFFF));
  if (!table) return shortcut;
  ACCEL entry{};
  if (CopyAcceleratorTableW(table, &entry, 1) == 1) shortcut = {entry.fVirt, entry.key};
  DestroyAcceleratorTable(table);
  return shortcut;
}

// Texts and accelerator resource of a construction from resources or a string group.
struct TextSource {
  IZELXMLStringGroup *group;
  HMODULE module;
  DWORD base;

  // The resource constructor asks for 0, 1 and 2: menu text, status text and tooltip. With base
  // 500 these are the string resources 500, 501 and 502; in a group the number itself is the
  // index.
  ZEL::String Text(DWORD n) const {
    ZEL::String text;
    if (group) {
      group->GetString(0, n, text.Out());
    } else {
      ZEL::LoadResString(text, module, UINT(base + n), true);
    }
    return text;
  }
  // Without a group the accelerator table shares its id with the first text. A group can name a
  // table only through its wrapper class, which knows the module and resource id; another kind of
  // group gives no shortcut.
  VEK::Accelerator Shortcut() const {
    if (!group) return FirstAccelerator(module, base);
    if (auto *wrapper = dynamic_cast<ZELXMLStringGroupWrapper *>(group))
      return FirstAccelerator(wrapper->Module(), wrapper->ResourceId());
    return {};
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and registration

void CommandImpl::Init() {
  ++g_liveCommands;
  m_order = VEK::CommandOrderOf(m_order);
}

// The packed shortcut has the modifiers in the low word and the key in the high word: 0x00530009
// gives key 0x53 and modifiers 9. It becomes both the current and the default shortcut of the new
// command.
CommandImpl::CommandImpl(const Plain &a)
    : m_tooltip(a.tooltip),
      m_statusText(a.statusText),
      m_path(a.path),
      m_menuText(a.menuText),
      m_secondText(a.secondText),
      m_placement(a.placement),
      m_modifiers(a.shortcut & 0xFFFF),
      m_key(a.shortcut >> 16),
      m_id(a.id),
      m_handler(a.handler),
      m_owner(a.owner),
      m_flags(a.flags),
      m_order(a.order),
      m_defaultModifiers(a.shortcut & 0xFFFF),
      m_defaultKey(a.shortcut >> 16) {
  Init();
  // Register compares m_pathKey, which is set here, so the path step must come first.
  RunPathStep();
  if (a.bitmap) m_image = BitmapOfPackedDib(a.bitmap);
  if ((m_flags & VEKCommandFlags::CountedHandler) && m_handler) {
    m_handler->AddRef();
    // Noted apart from the flag, because ModifyFlags may change CountedHandler later, while the
    // destructor must release exactly the reference taken here.
    m_handlerCounted = true;
  }
  Register();
}

CommandImpl::CommandImpl(const FromResources &a)
    : m_secondText(a.secondText),
      m_placement(a.placement),
      m_id(a.id),
      m_handler(a.handler),
      m_owner(a.owner),
      m_flags(a.flags),
      m_module(a.module),
      m_imageId(a.imageId) {
  Init();
  if (m_imageId) {
    m_image = LoadCommandBitmap(m_imageId, m_module);
    if (m_flags & VEKCommandFlags::SecondImage)
      m_secondImage = LoadCommandBitmap(m_imageId + 1, m_module);
  }
  m_path = a.path;
  RunPathStep();
  TextSource source{a.group, a.module, a.textIdBase};
  VEK::Accelerator fromResources = source.Shortcut();
  // The lookup goes by the path as rewritten by RunPathStep. Its answer becomes the current
  // shortcut, while the resource's own is kept below as the default.
  VEK::Accelerator current = VEK::CurrentShortcut(m_path, fromResources);
  m_modifiers = current.modifiers;
  m_key = current.key;
  m_defaultModifiers = fromResources.modifiers;
  m_defaultKey = fromResources.key;
  // The menu text has to be in place before Register, which skips the duplicate test for a command
  // without one.
  m_menuText = source.Text(0);
  m_statusText = source.Text(1);
  m_tooltip = source.Text(2);
  if ((m_flags & VEKCommandFlags::CountedHandler) && m_handler) {
    m_handler->AddRef();
    m_handlerCounted = true;
  }
  Register();
}

CommandImpl::~CommandImpl() {
  --g_liveCommands;
  if (m_handlerCounted && m_handler) m_handler->Release();
  // Needed so that no slot goes on pointing to a destroyed object; does nothing when the command
  // has already left the table.
  Unregister();
  // The images belong to the command, whether loaded here or passed to SetImage.
  delete m_image;
  delete m_secondImage;
}

// Derives from the path its stored form, the key that Register compares and the depth that the
// enumeration ranks by. An empty path leaves these as they are, and the Submenu flag is added but
// not removed.
void CommandImpl::RunPathStep() {
  if (m_path.IsEmpty()) return;
  VEK::MenuPathInfo info = VEK::MenuPathStep(m_path);
  m_path = info.path;
  m_pathKey = info.key;
  m_depth = info.depth;
  if (info.submenu) m_flags |= VEKCommandFlags::Submenu;
}

// A command refused here, as a duplicate or because the table is full, has no slot but remains a
// usable object, and its creator still gets it with S_OK.
void CommandImpl::Register() {
  VEK::CommandSlots<CommandImpl> &table = Table();
  // Only commands with id 0 and a menu text are tested, and toolbar definitions are exempt; two
  // commands with the same non-zero id can both get a slot.
  if (!(m_flags & VEKCommandFlags::ToolbarDefinition) && m_id == 0 && !m_menuText.IsEmpty()) {
    for (DWORD i = 0; i < table.Count(); ++i) {
      CommandImpl *other = table.At(i);
      if (!other || !(other->m_pathKey == m_pathKey)) continue;
      // A command without an owner yields to any command with the same key; one with an owner
      // yields only to a command of the same owner. With an equal key in the table owned by B, a
      // newcomer owned by A is registered and an ownerless one is not.
      if (!m_owner || other->OwnerIdentity() == OwnerIdentity()) {
        UTL_TRACE(CommandTrace, utl::trace::kLevelWarning,
                  "duplicate command " << m_pathKey.ToUtf8() << " not registered");
        return;
      }
    }
  }
  DWORD slot = table.Insert(this);
  if (slot == VEK::kNoCommandSlot) {
    UTL_TRACE(CommandTrace, utl::trace::kLevelError,
              "no command handle left for " << m_path.ToUtf8() << " (id " << m_id << ")");
    return;
  }
  m_sequence = g_sequence++;
  m_tableIndex = slot;
}

STDMETHODIMP CommandImpl::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKCommand, IVEKCommandMac, IVEKCommandEx>(this, iid, out);
}

// ---------------------------------------------------------------------------------------
// IVEKCommand

STDMETHODIMP CommandImpl::SetMenu(IZELString *path, IZELString *menuText) {
  // The slot and handle stay the same, and the duplicate test is not run again for the new path.
  m_path = StringOf(path);
  m_menuText = StringOf(menuText);
  RunPathStep();
  return S_OK;
}

STDMETHODIMP CommandImpl::SetShortcut(DWORD shortcut) {
  m_modifiers = shortcut & 0xFFFF;
  m_key = shortcut >> 16;
  return S_OK;
}

STDMETHODIMP CommandImpl::SetToolbarTexts(IZELString *secondText, IZELString *placement) {
  m_secondText = StringOf(secondText);
  m_placement = StringOf(placement);
  return S_OK;
}

STDMETHODIMP CommandImpl::SetTooltip(IZELString *text) {
  m_tooltip = StringOf(text);
  return S_OK;
}

STDMETHODIMP CommandImpl::SetStatusText(IZELString *text) {
  m_statusText = StringOf(text);
  return S_OK;
}

STDMETHODIMP CommandImpl::GetShortcut(DWORD *shortcut) {
  if (!shortcut) return E_POINTER;
  *shortcut = (m_key << 16) | (m_modifiers & 0xFFFF);
  return S_OK;
}

STDMETHODIMP CommandImpl::GetId(DWORD *id) {
  if (!id) return E_POINTER;
  *id = m_id;
  return S_OK;
}

STDMETHODIMP CommandImpl::GetPath(IZELString **path) {
  if (!path) return E_POINTER;
  m_path.GetInterface(path);
  return S_OK;
}

STDMETHODIMP CommandImpl::GetMenuText(IZELString **text) {
  if (!text) return E_POINTER;
  m_menuText.GetInterface(text);
  return S_OK;
}

STDMETHODIMP CommandImpl::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = m_flags;
  return S_OK;
}

STDMETHODIMP CommandImpl::GetInfo(DWORD *flags, IZELString **secondText, IZELString **placement,
                                  VARIANT_BOOL *hasImage) {
  if (flags) *flags = m_flags;
  HandOut(m_secondText, secondText);
  HandOut(m_placement, placement);
  if (hasImage)
    *hasImage = (m_image || !m_imageName.IsEmpty()) ? VARIANT_BOOL(0xFFFF) : VARIANT_BOOL(0);
  return S_OK;
}

// The handle is computed from the slot at each call, so it has a meaning only while the command is
// in the table.
STDMETHODIMP CommandImpl::GetHandle(DWORD *handle) {
  if (!handle) return E_POINTER;
  *handle = VEK::CommandHandleOf(m_tableIndex);
  return S_OK;
}

STDMETHODIMP CommandImpl::Unregister() {
  if (m_tableIndex == VEK::kNoCommandSlot) return S_FALSE;
  Table().Remove(m_tableIndex);
  // The index is forgotten at once: a second call or the later destructor might otherwise remove
  // another command that has taken the slot since.
  m_tableIndex = VEK::kNoCommandSlot;
  return S_OK;
}

// Narrows the values to the widths of an accelerator entry, each output being optional: modifiers
// 0x0109 would come out as 0x09.
STDMETHODIMP CommandImpl::GetShortcutAndHandle(BYTE *modifiers, WORD *key, WORD *handle) {
  if (modifiers) *modifiers = BYTE(m_modifiers);
  if (key) *key = WORD(m_key);
  if (handle) *handle = WORD(VEK::CommandHandleOf(m_tableIndex));
  return S_OK;
}

// COM compares objects by their IUnknown, so the owner's is fetched once and kept for comparisons.
// The looked flag is set before asking, so a failed query is not repeated. The cached pointer
// holds no reference and is good only while the owner lives.
IUnknown *CommandImpl::OwnerIdentity() {
  if (!m_ownerLooked && m_owner) {
    m_ownerLooked = true;
    IUnknown *identity = nullptr;
    if (SUCCEEDED(m_owner->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity))) &&
        identity) {
      m_cachedOwner = identity;
      identity->Release();
    }
  }
  return m_cachedOwner;
}

STDMETHODIMP CommandImpl::GetOwner(DWORD, IUnknown **owner) {
  if (!owner) return E_POINTER;
  *owner = OwnerIdentity();
  if (*owner) (*owner)->AddRef();
  return S_OK;
}

STDMETHODIMP CommandImpl::ModifyFlags(DWORD set, DWORD clear) {
  // Clearing comes before setting, so a bit in both masks ends up set. From flags 6, set 1 and
  // clear 3: 6 without 3 is 4, and adding 1 gives 5.
  m_flags = set | (m_flags & ~clear);
  return S_OK;
}

// Same scheme as OwnerIdentity: asked once and kept uncounted. A handler without the interface
// goes on giving null until SetUncountedHandler resets the lookup.
IVEKCommandHandler *CommandImpl::GetCommandHandler() {
  if (!m_handlerLooked && m_handler) {
    m_handlerLooked = true;
    IVEKCommandHandler *face = nullptr;
    if (SUCCEEDED(
            m_handler->QueryInterface(IID_IVEKCommandHandler, reinterpret_cast<void **>(&face))) &&
        face) {
      m_cachedHandler = face;
      face->Release();
    }
  }
  return m_cachedHandler;
}

// A document-bound command hides bits 8 to 15 of its id from the handler: 0x12345 is dispatched as
// 0x10045. Other ids pass unchanged.
DWORD CommandImpl::DispatchId() const {
  return (m_flags & VEKCommandFlags::DocumentBound) ? (m_id & ~0x0000FF00u) : m_id;
}

STDMETHODIMP CommandImpl::DispatchCommand(DWORD kind, void *object, DWORD value) {
  IVEKCommandHandler *handler = GetCommandHandler();
  if (!handler) return S_FALSE;
  return handler->DispatchCommand(DispatchId(), kind, object, value);
}

// The caller owns the copy; an unknown kind or a missing image gives null.
STDMETHODIMP_(Gdiplus::Image *) CommandImpl::CloneImage(DWORD kind) {
  Gdiplus::Bitmap *image = kind == kCommandImage         ? m_image
                           : kind == kCommandSecondImage ? m_secondImage
                                                         : nullptr;
  // Bitmap declares Clone overloads with a rectangle that hide Image's plain one, hence the cast.
  return image ? static_cast<const Gdiplus::Image *>(image)->Clone() : nullptr;
}

STDMETHODIMP CommandImpl::SetImage(DWORD kind, Gdiplus::Bitmap *bitmap) {
  Gdiplus::Bitmap **slot = kind == kCommandImage         ? &m_image
                           : kind == kCommandSecondImage ? &m_secondImage
                                                         : nullptr;
  if (!slot) return E_INVALIDARG;
  // The command owns the new bitmap from here on. Setting the same one again must not delete it,
  // and null just drops the old image.
  if (*slot != bitmap) delete *slot;
  *slot = bitmap;
  return S_OK;
}

STDMETHODIMP CommandImpl::GetMenuTextEx(DWORD *mark, IZELString **text) {
  if (mark) *mark = (m_flags & VEKCommandFlags::MarkedMenuText) ? 0x80000000u : 0;
  HandOut(m_menuText, text);
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// IVEKCommandMac, IVEKCommandEx

STDMETHODIMP CommandImpl::SetImageName(IZELString *name) {
  m_imageName = StringOf(name);
  m_checkedImageName = m_imageName;
  m_checkedImageName += u"_checked";
  return S_OK;
}

// The reference is to a member, so it is valid only while the command lives and its image name is
// left alone.
STDMETHODIMP_(const ZEL::String &) CommandImpl::GetImageName(BYTE checked) {
  return checked ? m_checkedImageName : m_imageName;
}

STDMETHODIMP CommandImpl::GetDefaultShortcut(DWORD, DWORD *shortcut) {
  if (!shortcut) return E_POINTER;
  *shortcut = (m_defaultKey << 16) | (m_defaultModifiers & 0xFFFF);
  return S_OK;
}

STDMETHODIMP CommandImpl::SetDefaultShortcut(DWORD, DWORD shortcut) {
  m_defaultModifiers = shortcut & 0xFFFF;
  m_defaultKey = shortcut >> 16;
  return S_OK;
}

STDMETHODIMP CommandImpl::QueryState(IVEKCommandEnabler *enabler) {
  if (!enabler) return E_POINTER;
  // These two kinds are answered without asking the handler. A command with both flags counts as a
  // submenu and is enabled.
  if (m_flags & (VEKCommandFlags::Submenu | VEKCommandFlags::NeverEnabled)) {
    enabler->SetState(0x80000000u, 0);
    enabler->Enable((m_flags & VEKCommandFlags::Submenu) ? VARIANT_TRUE : VARIANT_FALSE);
    return S_OK;
  }
  enabler->SetState(0, 0x80000000u);
  IVEKCommandHandler *handler = GetCommandHandler();
  // Without a handler the state is still set above, but Enable is not called and the answer is
  // S_OK.
  return handler ? handler->EnableCommand(DispatchId(), enabler) : S_OK;
}

HRESULT CommandImpl::ExecuteForResult() {
  // Passes on what the handler answers, where Execute drops it and reports only whether there was
  // a handler.
  IVEKCommandHandler *handler = GetCommandHandler();
  return handler ? handler->OnCommand(DispatchId()) : S_FALSE;
}

STDMETHODIMP CommandImpl::Execute() {
  IVEKCommandHandler *handler = GetCommandHandler();
  if (!handler) return S_FALSE;
  handler->OnCommand(DispatchId());
  return S_OK;
}

void CommandImpl::SetUncountedHandler(IUnknown *handler) {
  // Gives back the reference on the old handler first, then resets the lookup; a cached interface
  // left in place would still send calls to the old object.
  if (m_handlerCounted && m_handler) m_handler->Release();
  m_handlerCounted = false;
  m_handler = handler;
  m_handlerLooked = false;
  m_cachedHandler = nullptr;
}

void CommandImpl::SetOwner(IUnknown *owner) {
  m_owner = owner;
  m_ownerLooked = false;
  m_cachedOwner = nullptr;
}

// ---------------------------------------------------------------------------------------
// The collection an enumeration walks and its enumerator

namespace {

// A counted list shared by an enumerator and its clones. Each entry carries one reference, added
// by whoever fills the list and released in the destructor, so a command stays alive while an
// enumeration holds it, even after leaving the table.
class Commands final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IUnknown>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }
  ~Commands() {
    for (CommandImpl *c : items) c->Release();
  }
  std::vector<CommandImpl *> items;

 private:
  VEKObjectCount m_refs;
};

// Walks the shared list by index. The list does not change after EnumCommands has filled it, so
// clones with their own positions do not disturb each other.
class CommandEnum final : public IVEKEnumCommand {
 public:
  CommandEnum(Commands *items, size_t at) : m_items(items), m_at(at) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKEnumCommand>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  STDMETHODIMP Next(ULONG count, IVEKCommand **out, ULONG *fetched) override {
    // The caller may leave out fetched only when asking for one item, where the result code
    // already tells whether it came.
    if (!out || (count != 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    const auto &items = m_items->items;
    // Hands out what is left when too few remain: with 5 items and position 3, a request for 4
    // gives 2 and S_FALSE.
    while (n < count && m_at < items.size()) {
      out[n] = static_cast<IVEKCommand *>(items[m_at++]);
      out[n]->AddRef();
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    size_t left = m_items->items.size() - m_at;
    size_t n = std::min<size_t>(count, left);
    m_at += n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_at = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IVEKEnumCommand **copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    auto *e = new (std::nothrow) CommandEnum(m_items, m_at);
    if (!e) return E_OUTOFMEMORY;
    return e->QueryInterface(IID_IVEKEnumCommand, reinterpret_cast<void **>(copy));
  }

 private:
  CComPtr<Commands> m_items;
  size_t m_at;
  VEKObjectCount m_refs;
};

// ---------------------------------------------------------------------------------------
// The command class

template <class T>
HRESULT HandOutCommand(T &&args, IVEKCommand **command) {
  if (!command) return E_POINTER;
  *command = nullptr;
  // The constructor can throw, from new or from its strings, so it runs inside the boundary, with
  // the output already null.
  return qv::ComBoundary([&] {
    auto *c = new CommandImpl(args);
    *command = static_cast<IVEKCommand *>(c);
    c->AddRef();
    return S_OK;
  });
}

// The one object behind all commands: it creates, finds and runs them and is also the subject
// through which FireCommandEvent reaches the observers.
class CommandClass final : public VEKClassObjectBase<IVEKCommandClass>, public VEKSubject {
 public:
  CommandClass() : VEKClassObjectBase(nullptr, u"class CommandClass", VEKClassIds::CommandClass) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISubject, qv::ThenBase<VEKClassObjectBase>>(this, iid, out);
  }
  // Both bases bring in IUnknown, so the counting is named explicitly; both faces then share one
  // count, which does not delete the object.
  STDMETHODIMP_(ULONG) AddRef() override { return VEKClassObjectBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return VEKClassObjectBase::Release(); }
  STDMETHODIMP IsOtherGuid(const GUID *guid) override { return guid ? S_FALSE : S_OK; }

  STDMETHODIMP CreateCommand(DWORD id, IZELString *path, IZELString *menuText,
                             IZELString *statusText, DWORD shortcut, HGLOBAL bitmap,
                             IZELString *placement, IZELString *tooltip, IZELString *secondText,
                             DWORD flags, IUnknown *handler, IUnknown *owner, LONG order,
                             IVEKCommand **command) override {
    CommandImpl::Plain a;
    a.id = id;
    a.path = StringOf(path);
    a.menuText = StringOf(menuText);
    a.statusText = StringOf(statusText);
    a.shortcut = shortcut;
    a.bitmap = bitmap;
    a.placement = StringOf(placement);
    a.tooltip = StringOf(tooltip);
    a.secondText = StringOf(secondText);
    a.flags = flags;
    a.handler = handler;
    a.owner = owner;
    a.order = order;
    return HandOutCommand(a, command);
  }
  STDMETHODIMP CreateCommandFromResources(DWORD id, HMODULE module, DWORD textIdBase,
                                          IZELString *path, DWORD imageId, IZELString *placement,
                                          IZELString *secondText, DWORD flags, IUnknown *handler,
                                          IUnknown *owner, IVEKCommand **command) override {
    return CreateFrom(id, module, textIdBase, nullptr, path, imageId, placement, secondText, flags,
                      handler, owner, command);
  }
  STDMETHODIMP CreateCommandFromStringGroup(DWORD id, HMODULE module, IZELXMLStringGroup *group,
                                            IZELString *path, DWORD imageId, IZELString *placement,
                                            IZELString *secondText, DWORD flags, IUnknown *handler,
                                            IUnknown *owner, IVEKCommand **command) override {
    CComPtr<IZELXMLStringGroup> held(group);
    return CreateFrom(id, module, 0, group, path, imageId, placement, secondText, flags, handler,
                      owner, command);
  }

  STDMETHODIMP EnumCommands(IVEKContextDescription *filter, IVEKEnumCommand **items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    return qv::ComBoundary([&] {
      // A snapshot: later registrations do not appear in it, and commands removed later stay
      // reachable through it.
      CComPtr<Commands> list(new Commands);
      VEK::CommandSlots<CommandImpl> &table = Table();
      for (DWORD i = 0; i < table.Count(); ++i) {
        CommandImpl *c = table.At(i);
        if (!c) continue;
        IUnknown *owner = c->OwnerIdentity();
        // The filter judges owners only; a command without an owner is in every enumeration.
        if (owner && filter && filter->Contains(owner) != S_OK) continue;
        c->AddRef();
        list->items.push_back(c);
      }
      // std::sort does not keep the order of equals; the sequence number is there to tell commands
      // of the same order and depth apart.
      std::sort(list->items.begin(), list->items.end(), [](CommandImpl *a, CommandImpl *b) {
        return VEK::CommandRankLess({a->Order(), a->Depth(), a->Sequence()},
                                    {b->Order(), b->Depth(), b->Sequence()});
      });
      auto *e = new CommandEnum(list, 0);
      return e->QueryInterface(IID_IVEKEnumCommand, reinterpret_cast<void **>(items));
    });
  }

  // The sense is inverted: 0 for a known handle, 1 for an unknown one. Both are success codes, so
  // callers have to compare the value.
  STDMETHODIMP IsInvalidHandle(DWORD handle) override {
    return VEK::CommandOfHandle(handle) ? 0 : 1;
  }
  STDMETHODIMP ExecuteByHandle(DWORD handle) override {
    CommandImpl *c = VEK::CommandOfHandle(handle);
    if (!c) return S_FALSE;
    // The handler may drop the last outside reference to this command while it runs; hold keeps
    // the object until the call returns.
    CComPtr<IVEKCommand> hold(static_cast<IVEKCommand *>(c));
    return c->ExecuteForResult();
  }
  STDMETHODIMP QueryStateByHandle(DWORD handle, IVEKCommandEnabler *enabler) override {
    CommandImpl *c = VEK::CommandOfHandle(handle);
    if (!c) return 1;
    CComPtr<IVEKCommand> hold(static_cast<IVEKCommand *>(c));
    return c->QueryState(enabler);
  }
  STDMETHODIMP GetTooltipByHandle(DWORD handle, IZELString **text) override {
    if (text) *text = nullptr;
    CommandImpl *c = VEK::CommandOfHandle(handle);
    if (!c) return S_FALSE;
    HandOut(c->Tooltip(), text);
    return S_OK;
  }
  STDMETHODIMP GetStatusTextByHandle(DWORD handle, IZELString **text) override {
    if (text) *text = nullptr;
    CommandImpl *c = VEK::CommandOfHandle(handle);
    if (!c) return S_FALSE;
    HandOut(c->StatusText(), text);
    return S_OK;
  }
  STDMETHODIMP GetCommandByHandle(DWORD handle, IVEKCommand **command) override {
    if (!command) return E_POINTER;
    *command = nullptr;
    CommandImpl *c = VEK::CommandOfHandle(handle);
    if (!c) return S_FALSE;
    *command = static_cast<IVEKCommand *>(c);
    c->AddRef();
    return S_OK;
  }
  STDMETHODIMP FindCommandById(DWORD id, IVEKCommand **command) override {
    if (!command) return E_POINTER;
    *command = nullptr;
    VEK::CommandSlots<CommandImpl> &table = Table();
    // A linear scan in slot order; the first match wins when several commands share an id, as
    // those made by CreatePlainCommand share 0.
    for (DWORD i = 0; i < table.Count(); ++i) {
      CommandImpl *c = table.At(i);
      if (c && c->Id() == id) {
        *command = static_cast<IVEKCommand *>(c);
        c->AddRef();
        return S_OK;
      }
    }
    return S_FALSE;
  }

 private:
  HRESULT CreateFrom(DWORD id, HMODULE module, DWORD textIdBase, IZELXMLStringGroup *group,
                     IZELString *path, DWORD imageId, IZELString *placement, IZELString *secondText,
                     DWORD flags, IUnknown *handler, IUnknown *owner, IVEKCommand **command) {
    CommandImpl::FromResources a;
    a.id = id;
    a.module = module;
    a.textIdBase = textIdBase;
    a.group = group;
    a.path = StringOf(path);
    a.imageId = imageId;
    a.placement = StringOf(placement);
    a.secondText = StringOf(secondText);
    a.flags = flags;
    a.handler = handler;
    a.owner = owner;
    return HandOutCommand(a, command);
  }
};

// Lives until the process ends: a subject's end would call the observer registry during
// exit, when the core library may be gone.
CommandClass &g_commandClass = *new CommandClass;

}  // namespace

// ---------------------------------------------------------------------------------------
// Free functions

namespace VEK {

// The pointer is not counted; code that calls out to a handler must hold the command first.
CommandImpl *CommandOfHandle(DWORD handle) { return Table().ByHandle(handle); }

IVEKCommandClass *CommandClassObject() { return &g_commandClass; }

DWORD LiveCommandCount() { return g_liveCommands.load(); }

IVEKCommandClass *GetCommandClass() {
  static std::mutex lock;
  static IVEKCommandClass *kept = nullptr;
  std::lock_guard<std::mutex> guard(lock);
  // Only a found class is kept, so calls made before it is registered return null and a later one
  // tries again.
  if (kept) return kept;
  IVEKClassRegistry *registry = GetClassRegistry();
  if (!registry) return nullptr;
  IVEKCommandClass *found = nullptr;
  if (SUCCEEDED(registry->GetClassObject(VEKClassIds::CommandClass, IID_IVEKCommandClass,
                                         reinterpret_cast<void **>(&found))) &&
      found) {
    kept = found;
    // Kept without a reference, which relies on the class object outliving its users, as
    // g_commandClass does.
    found->Release();
  }
  return kept;
}

namespace {
// Releases what the caller passed in, so a creator that fails afterwards leaves null and no stale
// pointer.
HRESULT Cleared(IVEKCommand **command) {
  if (!command) return E_POINTER;
  if (*command) (*command)->Release();
  *command = nullptr;
  return S_OK;
}
}  // namespace

HRESULT CreatePlainCommand(IVEKCommand **command, const ZEL::String &text) {
  HRESULT hr = Cleared(command);
  if (FAILED(hr)) return hr;
  IVEKCommandClass *cls = GetCommandClass();
  if (!cls) return E_FAIL;
  // A dash becomes the menu text with an empty path. Another text, such as File, becomes the path
  // with an empty menu text, and so bypasses the duplicate test in Register.
  const bool separator = text == ZEL::String(u"-");
  ZEL::String empty;
  return cls->CreateCommand(0, separator ? empty.AsInterface() : text.AsInterface(),
                            separator ? text.AsInterface() : empty.AsInterface(), nullptr, 0,
                            nullptr, nullptr, nullptr, nullptr, VEKCommandFlags::InMenus, nullptr,
                            nullptr, 0, command);
}

HRESULT CreateCommandFull(IVEKCommand **command, DWORD id, HMODULE module, const DWORD *textIdBase,
                          const ZEL::String &path, const Accelerator &shortcut, DWORD flags,
                          DWORD imageId, const ZEL::String &imageName, const ZEL::String &placement,
                          const ZEL::String &secondText) {
  HRESULT hr = Cleared(command);
  if (FAILED(hr)) return hr;
  IVEKCommandClass *cls = GetCommandClass();
  if (!cls) return E_FAIL;
  hr = cls->CreateCommandFromResources(id, module, textIdBase ? *textIdBase : 0, path.AsInterface(),
                                       imageId, placement.AsInterface(), secondText.AsInterface(),
                                       flags, nullptr, nullptr, command);
  if (FAILED(hr) || !*command) return hr;
  DWORD value = (shortcut.key << 16) | (shortcut.modifiers & 0xFFFF);
  // An empty shortcut means none was given: the one the command found while being constructed is
  // read back and set again. A given one, say key 0x70 with modifiers 1, is packed as 0x00700001
  // and replaces both the current and the default.
  if (shortcut.modifiers == 0 && shortcut.key == 0) (*command)->GetShortcut(&value);
  (*command)->SetShortcut(value);
  CComPtr<IVEKCommandEx> ex;
  if (SUCCEEDED((*command)->QueryInterface(IID_IVEKCommandEx, reinterpret_cast<void **>(&ex.p))))
    ex->SetDefaultShortcut(0, value);
  CComPtr<IVEKCommandMac> mac;
  if (SUCCEEDED((*command)->QueryInterface(IID_IVEKCommandMac, reinterpret_cast<void **>(&mac.p))))
    mac->SetImageName(imageName.AsInterface());
  return hr;
}

HRESULT CreateCommandWithText(IVEKCommand **command, DWORD id, HMODULE module,
                              const DWORD *textIdBase, const ZEL::String &path, DWORD imageId,
                              const ZEL::String &placement, const ZEL::String &secondText,
                              DWORD flags) {
  return CreateCommandFull(command, id, module, textIdBase, path, {}, flags, imageId, {}, placement,
                           secondText);
}

HRESULT CreateCommand(IVEKCommand **command, DWORD id, HMODULE module, const DWORD *textIdBase,
                      const ZEL::String &path, DWORD flags) {
  return CreateCommandFull(command, id, module, textIdBase, path, {}, flags, 0, {}, {}, {});
}

HRESULT CreateCommandFromTexts(IVEKCommand **command, DWORD id, const ZEL::String &path,
                               const ZEL::String &menuText, const ZEL::String &statusText,
                               DWORD shortcut, const ZEL::String &placement,
                               const ZEL::String &tooltip, const ZEL::String &secondText,
                               DWORD flags, IUnknown *handler) {
  HRESULT hr = Cleared(command);
  if (FAILED(hr)) return hr;
  IVEKCommandClass *cls = GetCommandClass();
  if (!cls) return E_FAIL;
  // No owner is passed, so with id 0 and a menu text the new command is tested against the
  // commands of every owner.
  return cls->CreateCommand(id, path.AsInterface(), menuText.AsInterface(),
                            statusText.AsInterface(), shortcut, nullptr, placement.AsInterface(),
                            tooltip.AsInterface(), secondText.AsInterface(), flags, handler,
                            nullptr, 0, command);
}

HRESULT CreateHandlerCommand(IVEKCommand **command, DWORD id, const ZEL::String &path,
                             const ZEL::String &menuText, IUnknown *handler,
                             const ZEL::String &statusText, DWORD shortcut,
                             const ZEL::String &placement, const ZEL::String &tooltip,
                             const ZEL::String &secondText) {
  // With these flags ForEachMenuCommand passes the command over, and QueryState reports it enabled
  // without asking the handler.
  return CreateCommandFromTexts(command, id, path, menuText, statusText, shortcut, placement,
                                tooltip, secondText,
                                VEKCommandFlags::Submenu | VEKCommandFlags::NotInMenus, handler);
}

HRESULT FireCommandEvent(BOOL force, DWORD) {
  IVEKCommandClass *cls = GetCommandClass();
  if (!cls) return E_FAIL;
  CComPtr<ISubject> subject;
  HRESULT hr = cls->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p));
  if (FAILED(hr) || !subject) return FAILED(hr) ? hr : E_NOINTERFACE;
  // Observers get the address of this local, so they must read it before Notify returns.
  DWORD value = DWORD(force);
  hr = subject->Notify(VEKEVENT_COMMANDS_INVALID, &value);
  // Frames have rebuilt their menus: released handles are no longer shown anywhere.
  if (SUCCEEDED(hr)) Table().Announce();
  return hr;
}

bool IsCommandHandle(DWORD handle) { return CommandOfHandle(handle) != nullptr; }

// Works on the snapshot, so take may create or remove commands without upsetting the loop; the
// loop's own reference to a command lasts only for its turn.
void ForEachMenuCommand(const std::function<void(IVEKCommand *)> &take) {
  IVEKCommandClass *cls = GetCommandClass();
  if (!cls) return;
  CComPtr<IVEKEnumCommand> items;
  if (FAILED(cls->EnumCommands(nullptr, &items.p)) || !items) return;
  for (;;) {
    CComPtr<IVEKCommand> command;
    if (items->Next(1, &command.p, nullptr) != S_OK) break;
    DWORD flags = 0;
    command->GetFlags(&flags);
    if ((flags & VEKCommandFlags::InMenus) && !(flags & VEKCommandFlags::NotInMenus)) take(command);
  }
}

Gdiplus::Bitmap *GetCommandToolbarImage(IVEKCommand *command, DWORD kind, int width, int height) {
  // The cast gives null for a null command as well as for one that offers no such images.
  auto *provider = dynamic_cast<ToolbarSvgImageProvider *>(command);
  return provider ? provider->GetToolbarImage(kind, width, height) : nullptr;
}

}  // namespace VEK
