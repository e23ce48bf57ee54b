// The command object of the command class, as the framework's command groups and
// overrides see it.
#pragma once

#include "framework/commands/commands.h"
#include "framework/refcount.h"

// One object stands behind several interfaces and shares one reference count among them. Command
// groups get from an IVEKCommand pointer to this class by dynamic_cast, so only commands of this
// class can join a group.
class CommandImpl final : public ZELCmd::IVEKCommandCpp,
                          public IVEKCommandMac,
                          public IVEKCommandEx,
                          public ToolbarSvgImageProvider {
 public:
  // Plain: the texts given; shortcut split into modifiers (low 16 bits) and key.
  struct Plain {
    DWORD id = 0;
    ZEL::String path, menuText, statusText, placement, tooltip, secondText;
    DWORD shortcut = 0;
    HGLOBAL bitmap = nullptr;
    DWORD flags = 0;
    IUnknown *handler = nullptr;
    IUnknown *owner = nullptr;
    LONG order = 0;
  };
  // From resources (group null) or a string group.
  struct FromResources {
    DWORD id = 0;
    HMODULE module = nullptr;
    DWORD textIdBase = 0;
    IZELXMLStringGroup *group = nullptr;
    ZEL::String path, placement, secondText;
    DWORD imageId = 0;
    DWORD flags = 0;
    IUnknown *handler = nullptr;
    IUnknown *owner = nullptr;
  };
  explicit CommandImpl(const Plain &args);
  explicit CommandImpl(const FromResources &args);
  ~CommandImpl() override;
  // Copying is barred because a memberwise copy would duplicate the reference count and the raw
  // image, handler and owner pointers.
  CommandImpl(const CommandImpl &) = delete;
  CommandImpl &operator=(const CommandImpl &) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  // One override serves the COM bases together, so a reference taken through one interface may be
  // released through another.
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  // IVEKCommand
  STDMETHODIMP SetMenu(IZELString *path, IZELString *menuText) override;
  STDMETHODIMP SetShortcut(DWORD shortcut) override;
  STDMETHODIMP SetToolbarTexts(IZELString *secondText, IZELString *placement) override;
  STDMETHODIMP SetTooltip(IZELString *text) override;
  STDMETHODIMP SetStatusText(IZELString *text) override;
  STDMETHODIMP GetShortcut(DWORD *shortcut) override;
  STDMETHODIMP GetId(DWORD *id) override;
  STDMETHODIMP GetPath(IZELString **path) override;
  STDMETHODIMP GetMenuText(IZELString **text) override;
  STDMETHODIMP GetFlags(DWORD *flags) override;
  STDMETHODIMP GetInfo(DWORD *flags, IZELString **secondText, IZELString **placement,
                       VARIANT_BOOL *hasImage) override;
  STDMETHODIMP GetHandle(DWORD *handle) override;
  // A group calls this for its members in RemoveAllCommands, while they still have the handler and
  // owner it lent them.
  STDMETHODIMP Unregister() override;
  STDMETHODIMP GetShortcutAndHandle(BYTE *modifiers, WORD *key, WORD *handle) override;
  STDMETHODIMP GetOwner(DWORD reserved, IUnknown **owner) override;
  STDMETHODIMP ModifyFlags(DWORD set, DWORD clear) override;
  STDMETHODIMP DispatchCommand(DWORD kind, void *object, DWORD value) override;
  STDMETHODIMP_(Gdiplus::Image *) CloneImage(DWORD kind) override;
  STDMETHODIMP SetImage(DWORD kind, Gdiplus::Bitmap *bitmap) override;
  STDMETHODIMP GetMenuTextEx(DWORD *mark, IZELString **text) override;

  // IVEKCommandMac
  STDMETHODIMP SetImageName(IZELString *name) override;
  STDMETHODIMP_(const ZEL::String &) GetImageName(BYTE checked) override;
  // Returns a copy, which stays valid after the text changes or the command is gone.
  STDMETHODIMP_(ZEL::String) MenuText() override { return m_menuText; }
  STDMETHODIMP_(HMODULE) Module() override { return m_module; }

  // IVEKCommandEx
  STDMETHODIMP GetDefaultShortcut(DWORD reserved, DWORD *shortcut) override;
  STDMETHODIMP SetDefaultShortcut(DWORD reserved, DWORD shortcut) override;
  STDMETHODIMP QueryState(IVEKCommandEnabler *enabler) override;
  STDMETHODIMP Execute() override;

  // ToolbarSvgImageProvider
  Gdiplus::Bitmap *GetToolbarImage(DWORD kind, int width, int height) override;

  // The handler's result of OnCommand, S_FALSE without a handler.
  HRESULT ExecuteForResult();
  // The id that handlers see: bits 8-15 cleared for a document-bound command.
  DWORD DispatchId() const;
  IVEKCommandHandler *GetCommandHandler();

  // What a command group changes.
  bool HasHandler() const { return m_handler != nullptr; }
  // Together with HasHandler this decides what a group lends: each is asked separately, so a
  // command with its own handler can still receive the group's owner.
  bool HasOwner() const { return m_owner != nullptr; }
  // Called with the group's handler when a command is added, and with null to take it back, so
  // null must remain a valid argument.
  void SetUncountedHandler(IUnknown *handler);
  // Null takes the owner away again; a group passes it when it lets go of a command whose owner it
  // supplied.
  void SetOwner(IUnknown *owner);
  // Replaces the number alone: table index, sequence and path key keep their values. A group uses
  // it to put its id space into the high word.
  void SetId(DWORD id) { m_id = id; }
  // No reference is added for the caller. Groups compare this pointer with their own to see
  // whether the handler they lent is still in place.
  IUnknown *Handler() const { return m_handler; }
  IUnknown *OwnerPointer() const { return m_owner; }

  // This and the next two accessors return references into the command, so a caller that may
  // outlive it, or that needs the old text after a change, has to copy.
  const ZEL::String &Tooltip() const { return m_tooltip; }
  const ZEL::String &StatusText() const { return m_statusText; }
  const ZEL::String &PathKey() const { return m_pathKey; }
  DWORD Id() const { return m_id; }
  DWORD Flags() const { return m_flags; }
  DWORD TableIndex() const { return m_tableIndex; }
  DWORD Sequence() const { return m_sequence; }
  DWORD Depth() const { return m_depth; }
  LONG Order() const { return m_order; }
  IUnknown *OwnerIdentity();

 private:
  void Init();
  void RunPathStep();
  void Register();

  // Each group that holds the command accounts for one reference here, so the command can outlive
  // the group if others hold it too.
  VEKObjectCount m_refs;
  ZEL::String m_tooltip;
  ZEL::String m_statusText;
  ZEL::String m_path;
  ZEL::String m_menuText;
  ZEL::String m_secondText;
  ZEL::String m_placement;
  ZEL::String m_pathKey;
  Gdiplus::Bitmap *m_image = nullptr;
  Gdiplus::Bitmap *m_secondImage = nullptr;
  ZEL::String m_imageName;
  ZEL::String m_checkedImageName;
  DWORD m_modifiers = 0;
  DWORD m_key = 0;
  // The low word is the command's number and the high word the id space. A value of 0x10000 or
  // more is left alone when the command joins a group.
  DWORD m_id = 0;
  IVEKCommandHandler *m_cachedHandler = nullptr;
  IUnknown *m_cachedOwner = nullptr;
  bool m_handlerLooked = false;
  bool m_ownerLooked = false;
  // May be the command's own or one lent by a group; the group keeps the record of which it was,
  // in its member list.
  IUnknown *m_handler = nullptr;
  bool m_handlerCounted = false;
  IUnknown *m_owner = nullptr;
  DWORD m_flags = 0;
  // Starts with all bits set, so that a command without a place in the table is not taken for the
  // one at index 0.
  DWORD m_tableIndex = 0xFFFFFFFF;
  DWORD m_sequence = 0;
  DWORD m_depth = 0;
  LONG m_order = 0;
  HMODULE m_module = nullptr;
  // Toolbar loading accepts ids from 1 to 0xFFFF and gives null for others. The second image uses
  // this id plus one, so the two resources must be numbered in sequence.
  DWORD m_imageId = 0;
  DWORD m_defaultModifiers = 0;
  DWORD m_defaultKey = 0;
};

namespace VEK {
// The command of the process's table behind a handle, or null.
CommandImpl *CommandOfHandle(DWORD handle);
}  // namespace VEK
