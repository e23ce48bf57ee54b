// The renderers of copied data: one object per clipboard format, each with its FORMATETC
// (no target device, aspect DVASPECT_CONTENT, index -1) and the window that owns what it
// shows, run only when a receiver asks the data object for its format.
//
// What each renders: "TrevoData" a temporary compound file (4096-byte sectors, deleted on
// release) holding the copied range as the data file lays it out; Unicode text the rows of
// the text writer, NUL-terminated; the enhanced metafile a picture of the copied range, 190 mm
// by 130 mm, a band per shown channel; "Link Source" the selection's full moniker and the
// document's class; "Link Source Descriptor" the link's object descriptor.
//
// Counted from 0; the last Release deletes. A renderer that fails gives a null handle; Render
// still answers S_OK. Threads: GUI thread.
#pragma once

#include "platform/com/objidl_data.h"
#include "platform/com/refcount.h"
#include "platform/win/win.h"

namespace TrevoLib {
class SelectedData;
}

QV_DEFINE_IID(IVEKDataRenderer, "{9B294322-BF42-42B8-8CB7-CC3C39641847}");
struct IVEKDataRenderer : IUnknown {
  // Fills the medium for the owner (its kind and handle, no release owner); S_OK always.
  STDMETHOD(Render)(DWORD reserved, TrevoLib::SelectedData *owner, STGMEDIUM *medium) PURE;  // 3
  STDMETHOD(GetFormatEtc)(FORMATETC *format) PURE;                                           // 4
  STDMETHOD(GetClipFormat)(CLIPFORMAT *format) PURE;                                         // 5
  STDMETHOD(GetTymed)(DWORD *tymed) PURE;                                                    // 6
  STDMETHOD(GetAspect)(DWORD *aspect) PURE;                                                  // 7
};

static_assert(sizeof(FORMATETC) == 32);
static_assert(offsetof(FORMATETC, dwAspect) == 16 && offsetof(FORMATETC, tymed) == 24);

namespace TrevoLib::ZELRenderer {

inline constexpr WCHAR kTrevoDataFormat[] = u"TrevoData";
inline constexpr WCHAR kLinkSourceFormat[] = u"Link Source";
inline constexpr WCHAR kLinkSourceDescriptorFormat[] = u"Link Source Descriptor";
// The native storage: STGM_DELETEONRELEASE | STGM_CREATE | STGM_SHARE_EXCLUSIVE |
// STGM_READWRITE, 4096-byte sectors.
inline constexpr DWORD kTrevoDataStorageMode = 0x04001012;
inline constexpr ULONG kTrevoDataSectorSize = 4096;
// "Unable to render TREVO data to IStorage".
inline constexpr UINT kStringCannotRenderStorage = 25020;

class RendererBase
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>, IVEKDataRenderer> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKDataRenderer>(this, iid, out);
  }
  STDMETHODIMP Render(DWORD reserved, SelectedData *owner, STGMEDIUM *medium) override;
  STDMETHODIMP GetFormatEtc(FORMATETC *format) override;
  STDMETHODIMP GetClipFormat(CLIPFORMAT *format) override;
  STDMETHODIMP GetTymed(DWORD *tymed) override;
  STDMETHODIMP GetAspect(DWORD *aspect) override;
  ~RendererBase() override = default;  // 8

  // Sets the medium's kind and its handle from the rendering (9).
  virtual void RenderMedium(SelectedData *owner, STGMEDIUM *medium) = 0;
  HWND Window() const { return m_window; }

 protected:
  RendererBase(CLIPFORMAT format, DWORD tymed, HWND window)
      : m_format{format, nullptr, DVASPECT_CONTENT, -1, tymed}, m_window(window) {}

 private:
  FORMATETC m_format;
  HWND m_window;
};

// A renderer whose medium holds a Handle of the kind Tymed.
template <DWORD Tymed, class Handle>
class Renderer : public RendererBase {
 public:
  void RenderMedium(SelectedData *owner, STGMEDIUM *medium) override {
    const Handle handle = RenderHandle(owner);
    medium->tymed = Tymed;
    medium->pUnkForRelease = nullptr;
    if constexpr (Tymed == TYMED_ISTORAGE)
      medium->pstg = handle;
    else if constexpr (Tymed == TYMED_ISTREAM)
      medium->pstm = handle;
    else if constexpr (Tymed == TYMED_ENHMF)
      medium->hEnhMetaFile = handle;
    else
      medium->hGlobal = handle;
  }
  // The rendering itself (10); null on failure.
  virtual Handle RenderHandle(SelectedData *owner) = 0;

 protected:
  using RendererBase::RendererBase;
};

class TrevoDataAsCustom final : public Renderer<TYMED_ISTORAGE, IStorage *> {
 public:
  // Registers "TrevoData".
  explicit TrevoDataAsCustom(HWND window);
  // The committed temporary storage with one reference; null when the owner has no copied
  // range or the storage cannot be made or written. The user is then told once GetData has
  // returned (the box owned by the dialog parent window).
  IStorage *RenderHandle(SelectedData *owner) override;

 private:
  static void PostCannotRenderNotice();
};

class TrevoDataAsText final : public Renderer<TYMED_HGLOBAL, HGLOBAL> {
 public:
  explicit TrevoDataAsText(HWND window) : Renderer(CF_UNICODETEXT, TYMED_HGLOBAL, window) {}
  // After the options step (without the link box) unless the owner showed it already or
  // shows none: global memory holding the text export writer's lines as UTF-16 and a NUL,
  // written with the wait cursor and a progress dialog (cancel gives null); an empty string
  // when the step was cancelled. Null without data or range, and after a failure, which the
  // boot log records.
  HGLOBAL RenderHandle(SelectedData *owner) override;
};

// "TREVO Window", the picture's title.
inline constexpr UINT kStringPictureTitle = 25019;
// The picture's frame in 0.01 mm: 190 mm by 130 mm.
inline constexpr RECT kPictureFrame{0, 0, 19000, 13000};

class TrevoDataAsMetafileRenderer final : public Renderer<TYMED_ENHMF, HENHMETAFILE> {
 public:
  explicit TrevoDataAsMetafileRenderer(HWND window)
      : Renderer(CF_ENHMETAFILE, TYMED_ENHMF, window) {}
  // The picture recorded against the default printer (the screen without one), its frame
  // kPictureFrame; null, with a line in the boot log, when it cannot be drawn.
  HENHMETAFILE RenderHandle(SelectedData *owner) override;
  // Draws the owner's span (a live or pinned object's range, else its copied range) into
  // rect as one printout page: the centred title, the record labels, the channel titles, a
  // band per shown channel of the owner's display information with its range and height,
  // and the time scale, the data fitted to the width of a band over the whole rectangle.
  // False without data or a span.
  static bool DrawPicture(HDC dc, const RECT &rect, SelectedData *owner);
};

class TrevoDataAsLink final : public Renderer<TYMED_ISTREAM, IStream *> {
 public:
  // Registers "Link Source".
  explicit TrevoDataAsLink(HWND window);
  // After the options step (with the link box) unless the owner showed it already: a stream
  // with the owner's full moniker and the document's class id, or an empty stream when the
  // step was cancelled; null when the owner has no moniker.
  IStream *RenderHandle(SelectedData *owner) override;
};

class TrevoDataAsLinkSrcDescriptor final : public Renderer<TYMED_HGLOBAL, HGLOBAL> {
 public:
  // Registers "Link Source Descriptor"; no window.
  TrevoDataAsLinkSrcDescriptor();
  // An OBJECTDESCRIPTOR of a link (the document's class, content aspect, status
  // OLEMISC_ISLINKOBJECT) followed by the owner's full user type and its item text (without
  // options or link flag), each NUL-terminated; an empty text has offset 0. Null when the
  // block cannot be made.
  HGLOBAL RenderHandle(SelectedData *owner) override;
};

}  // namespace TrevoLib::ZELRenderer
