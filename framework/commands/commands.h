// Commands: every menu item, toolbar button, toolbar and shortcut is a command made by the
// one command class (class id 0x80000013). Live commands sit in the process-wide command
// table; a command's handle (the Windows id of its menu item or button) is 0x1000 + its
// slot. Command groups (class id 0x80000014) give the commands of a declaring object its
// handler, owner and id space. Operations are declared in slot order ("N" counts
// IUnknown's three as 0-2). GUI thread only.
#pragma once

#include <functional>

#include "framework/uiservices/contextdescription.h"
#include "framework/messaging/eventtable.h"
#include "framework/commands/shortcuttext.h"
#include "platform/com/refcount.h"
#include "platform/vek/vek.h"
#include "utility/text/zelstring.h"

namespace Gdiplus {
class Image;
class Bitmap;
}  // namespace Gdiplus

// Command flags.
namespace VEKCommandFlags {
inline constexpr DWORD Locked = 0x00000001;
inline constexpr DWORD InMenus = 0x00000002;
inline constexpr DWORD OnToolbar = 0x00000008;
inline constexpr DWORD NotInMenus = 0x00000010;
inline constexpr DWORD ToolbarDefinition = 0x00000020;
inline constexpr DWORD Submenu = 0x00000040;
inline constexpr DWORD ToolbarWithoutImage = 0x00000080;
inline constexpr DWORD SecondImage = 0x00000400;
inline constexpr DWORD DocumentBound = 0x00004000;
inline constexpr DWORD NeverEnabled = 0x00008000;
inline constexpr DWORD MarkedMenuText = 0x00010000;
inline constexpr DWORD CountedHandler = 0x00100000;
}  // namespace VEKCommandFlags

namespace VEKClassIds {
inline constexpr DWORD CommandClass = 0x80000013;
inline constexpr DWORD CommandGroupClass = 0x80000014;
}  // namespace VEKClassIds

// The command class's event: menus and toolbars must be rebuilt; the argument block points
// to a 32-bit force value.
inline constexpr DWORD VEKEVENT_COMMANDS_INVALID = 0x80090000;

// Image kinds of CloneImage, SetImage and GetToolbarImage.
inline constexpr DWORD kCommandImage = 0;
inline constexpr DWORD kCommandSecondImage = 0x400;

QV_DEFINE_IID(IVEKCommand, "{812082B0-B7F0-11D3-80C8-005004AD3C53}");
struct IVEKCommand : IUnknown {
  STDMETHOD(SetMenu)(IZELString *path, IZELString *menuText) PURE;                 // 3
  STDMETHOD(SetShortcut)(DWORD shortcut) PURE;                                     // 4
  STDMETHOD(SetToolbarTexts)(IZELString *secondText, IZELString *placement) PURE;  // 5
  STDMETHOD(SetTooltip)(IZELString *text) PURE;                                    // 6
  STDMETHOD(SetStatusText)(IZELString *text) PURE;                                 // 7
  STDMETHOD(GetShortcut)(DWORD *shortcut) PURE;                                    // 8
  STDMETHOD(GetId)(DWORD *id) PURE;                                                // 9
  STDMETHOD(GetPath)(IZELString **path) PURE;                                      // 10
  STDMETHOD(GetMenuText)(IZELString **text) PURE;                                  // 11
  STDMETHOD(GetFlags)(DWORD *flags) PURE;                                          // 12
  STDMETHOD(GetInfo)
  (DWORD *flags, IZELString **secondText, IZELString **placement,
   VARIANT_BOOL *hasImage) PURE;                                                   // 13
  STDMETHOD(GetHandle)(DWORD *handle) PURE;                                        // 14
  STDMETHOD(Unregister)() PURE;                                                    // 15
  STDMETHOD(GetShortcutAndHandle)(BYTE *modifiers, WORD *key, WORD *handle) PURE;  // 16
  STDMETHOD(GetOwner)(DWORD reserved, IUnknown **owner) PURE;                      // 17
  STDMETHOD(ModifyFlags)(DWORD set, DWORD clear) PURE;                             // 18
  STDMETHOD(DispatchCommand)(DWORD kind, void *object, DWORD value) PURE;          // 19
  // A new image the caller owns, or null.
  STDMETHOD_(Gdiplus::Image *, CloneImage)(DWORD kind) PURE;      // 20
  STDMETHOD(SetImage)(DWORD kind, Gdiplus::Bitmap *bitmap) PURE;  // 21
  STDMETHOD(GetMenuTextEx)(DWORD *mark, IZELString **text) PURE;  // 22
};

namespace ZELCmd {
// The C++ face of commands (commands and their overrides).
struct IVEKCommandCpp : IVEKCommand {};

// A command whose menu place, shortcut and texts are not changed through it (an override
// presents a document's settings, a test stub its fixed values): the five setters answer
// E_NOTIMPL.
struct FixedTextsCommand : IVEKCommandCpp {
  STDMETHODIMP SetMenu(IZELString *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP SetShortcut(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP SetToolbarTexts(IZELString *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP SetTooltip(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(IZELString *) override { return E_NOTIMPL; }
};
}  // namespace ZELCmd

QV_DEFINE_IID(IVEKCommandMac, "{2F2D19E9-687A-4664-BAC6-92610BD87F45}");
struct IVEKCommandMac : IUnknown {
  STDMETHOD(SetImageName)(IZELString *name) PURE;                    // 3
  STDMETHOD_(const ZEL::String &, GetImageName)(BYTE checked) PURE;  // 4
  STDMETHOD_(ZEL::String, MenuText)() PURE;                          // 5
  STDMETHOD_(HMODULE, Module)() PURE;                                // 6
};

QV_DEFINE_IID(IVEKCommandEx, "{5F2C4030-33A3-49D6-AC57-2548895C5F7F}");
struct IVEKCommandEx : IUnknown {
  STDMETHOD(GetDefaultShortcut)(DWORD reserved, DWORD *shortcut) PURE;  // 3
  STDMETHOD(SetDefaultShortcut)(DWORD reserved, DWORD shortcut) PURE;   // 4
  STDMETHOD(QueryState)(IVEKCommandEnabler *enabler) PURE;              // 5
  STDMETHOD(Execute)() PURE;                                            // 6
};

// Toolbar images of a requested size (commands and their overrides).
class ToolbarSvgImageProvider {
 public:
  virtual ~ToolbarSvgImageProvider() = default;
  // A new bitmap the caller owns, or null.
  virtual Gdiplus::Bitmap *GetToolbarImage(DWORD kind, int width, int height) = 0;
};

QV_DEFINE_IID(IVEKEnumCommand, "{812082B2-B7F0-11D3-80C8-005004AD3C53}");
struct IVEKEnumCommand : IUnknown {
  STDMETHOD(Next)(ULONG count, IVEKCommand **commands, ULONG *fetched) PURE;  // 3
  STDMETHOD(Skip)(ULONG count) PURE;                                          // 4
  STDMETHOD(Reset)() PURE;                                                    // 5
  STDMETHOD(Clone)(IVEKEnumCommand **copy) PURE;                              // 6
};

// The texts of an extension: its first operation gives string n.
struct IZELXMLStringGroup : IUnknown {
  STDMETHOD(GetString)(DWORD reserved, DWORD n, IZELString **text) PURE;  // 3
};

// A string group that also names the accelerator table of its commands.
class ZELXMLStringGroupWrapper : public IZELXMLStringGroup {
 public:
  ZELXMLStringGroupWrapper(HMODULE module, DWORD resourceId)
      : m_module(module), m_resourceId(resourceId) {}
  virtual ~ZELXMLStringGroupWrapper() = default;
  HMODULE Module() const { return m_module; }
  DWORD ResourceId() const { return m_resourceId; }

 private:
  HMODULE m_module;
  DWORD m_resourceId;
};

QV_DEFINE_IID(IVEKCommandClass, "{812082B1-B7F0-11D3-80C8-005004AD3C53}");
struct IVEKCommandClass : IVEKClassObject {
  STDMETHOD(CreateCommand)
  (DWORD id, IZELString *path, IZELString *menuText, IZELString *statusText, DWORD shortcut,
   HGLOBAL bitmap, IZELString *placement, IZELString *tooltip, IZELString *secondText, DWORD flags,
   IUnknown *handler, IUnknown *owner, LONG order, IVEKCommand **command) PURE;  // 7
  STDMETHOD(CreateCommandFromResources)
  (DWORD id, HMODULE module, DWORD textIdBase, IZELString *path, DWORD imageId,
   IZELString *placement, IZELString *secondText, DWORD flags, IUnknown *handler, IUnknown *owner,
   IVEKCommand **command) PURE;                                                           // 8
  STDMETHOD(EnumCommands)(IVEKContextDescription *filter, IVEKEnumCommand **items) PURE;  // 9
  // 0 when the handle names a command, 1 when not.
  STDMETHOD(IsInvalidHandle)(DWORD handle) PURE;                                  // 10
  STDMETHOD(ExecuteByHandle)(DWORD handle) PURE;                                  // 11
  STDMETHOD(QueryStateByHandle)(DWORD handle, IVEKCommandEnabler *enabler) PURE;  // 12
  STDMETHOD(GetTooltipByHandle)(DWORD handle, IZELString **text) PURE;            // 13
  STDMETHOD(GetStatusTextByHandle)(DWORD handle, IZELString **text) PURE;         // 14
  STDMETHOD(GetCommandByHandle)(DWORD handle, IVEKCommand **command) PURE;        // 15
  STDMETHOD(FindCommandById)(DWORD id, IVEKCommand **command) PURE;               // 16
  STDMETHOD(CreateCommandFromStringGroup)
  (DWORD id, HMODULE module, IZELXMLStringGroup *group, IZELString *path, DWORD imageId,
   IZELString *placement, IZELString *secondText, DWORD flags, IUnknown *handler, IUnknown *owner,
   IVEKCommand **command) PURE;  // 17
};

QV_DEFINE_IID(IVEKCommandGroup, "{812082B3-B7F0-11D3-80C8-005004AD3C53}");
struct IVEKCommandGroup : IUnknown {
  STDMETHOD(AddCommand)(IVEKCommand *command) PURE;  // 3
  STDMETHOD(RemoveAllCommands)() PURE;               // 4
};

QV_DEFINE_IID(IVEKCommandGroupClass, "{812082B6-B7F0-11D3-80C8-005004AD3C53}");
struct IVEKCommandGroupClass : IVEKClassObject {
  STDMETHOD(CreateGroup)
  (const GUID *guid, IUnknown *handler, IUnknown *owner, IVEKCommandGroup **group) PURE;  // 7
};

// The enabler a frame queries for one item: text, check state (bit 31 set: none decided;
// else bits 0-1), enabled, and a fourth value given at construction. It lives for one query
// where the frame makes it: counted, never deleted by a release.
class CommandEnabler final : public IVEKCommandEnabler {
 public:
  explicit CommandEnabler(DWORD fourth = 1) : m_fourth(fourth) {}
  virtual ~CommandEnabler() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP SetText(IZELString *text) override;
  STDMETHODIMP Enable(VARIANT_BOOL enable) override;
  STDMETHODIMP SetState(DWORD set, DWORD clear) override;
  STDMETHODIMP GetFourth(DWORD reserved, DWORD *value) override;

  const ZEL::String &Text() const { return m_text; }
  LONG State() const { return m_state; }
  bool Enabled() const { return m_enabled; }

 private:
  ZEL::String m_text;
  LONG m_state = 0;
  bool m_enabled = false;
  DWORD m_fourth;
  qv::ObjectCount<ATL::CComSingleThreadModel, qv::NeverDelete<0>> m_refs;
};

namespace VEK {

// The process's command class from the class registry, kept once found; null without one.
IVEKCommandClass *GetCommandClass();
// The command class object of this program (what start-up registers).
IVEKCommandClass *CommandClassObject();
IVEKCommandGroupClass *CommandGroupClassObject();

// Creation functions: each releases and clears *command first.
HRESULT CreatePlainCommand(IVEKCommand **command, const ZEL::String &text);
HRESULT CreateCommandFull(IVEKCommand **command, DWORD id, HMODULE module, const DWORD *textIdBase,
                          const ZEL::String &path, const Accelerator &shortcut, DWORD flags,
                          DWORD imageId, const ZEL::String &imageName, const ZEL::String &placement,
                          const ZEL::String &secondText);
HRESULT CreateCommandWithText(IVEKCommand **command, DWORD id, HMODULE module,
                              const DWORD *textIdBase, const ZEL::String &path, DWORD imageId,
                              const ZEL::String &placement, const ZEL::String &secondText,
                              DWORD flags);
HRESULT CreateCommand(IVEKCommand **command, DWORD id, HMODULE module, const DWORD *textIdBase,
                      const ZEL::String &path, DWORD flags);
HRESULT CreateCommandFromTexts(IVEKCommand **command, DWORD id, const ZEL::String &path,
                               const ZEL::String &menuText, const ZEL::String &statusText,
                               DWORD shortcut, const ZEL::String &placement,
                               const ZEL::String &tooltip, const ZEL::String &secondText,
                               DWORD flags, IUnknown *handler);
HRESULT CreateHandlerCommand(IVEKCommand **command, DWORD id, const ZEL::String &path,
                             const ZEL::String &menuText, IUnknown *handler,
                             const ZEL::String &statusText, DWORD shortcut,
                             const ZEL::String &placement, const ZEL::String &tooltip,
                             const ZEL::String &secondText);

// Notifies the command class's observers of VEKEVENT_COMMANDS_INVALID; released command
// slots may be handed out again afterwards.
HRESULT FireCommandEvent(BOOL force, DWORD reserved = 0);
bool IsCommandHandle(DWORD handle);
// Every command with 0x02 set and 0x10 clear, in enumeration order (no filter).
void ForEachMenuCommand(const std::function<void(IVEKCommand *)> &take);
// Hands those commands to any menu with AddCommand (IVEKCommand *).
template <class Menu>
void AddCommandsToMenu(Menu &menu) {
  ForEachMenuCommand([&menu](IVEKCommand *command) { menu.AddCommand(command); });
}
Gdiplus::Bitmap *GetCommandToolbarImage(IVEKCommand *command, DWORD kind, int width, int height);

// A group from the command-group class (holder released and cleared first; left empty
// without the class).
HRESULT CreateCommandGroup(IVEKCommandGroup **group, const GUID *guid, IUnknown *handler,
                           IUnknown *owner);

// The live-command counter (every command object, registered or not).
DWORD LiveCommandCount();

}  // namespace VEK

// The command's menu image from its module: the "PNG" resource copied into a new bitmap,
// else the BITMAP resource; null for an id above 0xFFFF or when neither loads.
Gdiplus::Bitmap *LoadCommandBitmap(DWORD imageId, HMODULE module);
// The toolbar image of a module's image id: the "SVG" resource at width x height, else the
// "PNG" resource at its own size; null for id 0 or when neither loads.
Gdiplus::Bitmap *LoadToolbarBitmap(DWORD imageId, HMODULE module, int width, int height);
