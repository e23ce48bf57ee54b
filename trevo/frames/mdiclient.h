// The main frame's MDI client: the area of the MDI children. Closing its children closes the
// documents (their views take the children with them); it paints the application-workspace
// colour around a centred background picture, chosen once between a small and a large one;
// dropped files go to the frame.
//
// Threads: GUI thread only; the pictures may be decoded, and composed over the workspace colour,
// ahead on a thread of their own.
#pragma once

#include <optional>

#include "platform/gdi/gdiplus.h"
#include "platform/owl/docview/docmanag.h"
#include "platform/owl/windows/mdi.h"
#include "trevo/frames/docking.h"

class TrevoMDIChild;

class TrevoMDIClient : public owl::TMDIClient {
 public:
  // The icon of a child made for a docked view.
  static constexpr int kDockedChildIcon = 1003;
  // The pictures' sizes in pixels.
  static constexpr SIZE kSmallPicture{794, 562};
  static constexpr SIZE kLargePicture{1595, 1129};

  // manager: the document manager to close (the application's when null).
  explicit TrevoMDIClient(owl::TModule *module = nullptr, owl::TDocManager *manager = nullptr);
  ~TrevoMDIClient() override;

  // Starts decoding the module's pictures, each composed over the workspace colour, on a
  // thread of their own: the small one, then the large one where the desktop is as large as
  // it; so that the first paint finds the one it shows made (it waits for one being decoded
  // and decodes one not yet begun itself). Once per process; the thread is joined with the
  // client.
  static void DecodePicturesAhead(HINSTANCE module);

  // Asks the manager whether it may close, then closes the documents first to last; false
  // when one refuses (the rest stay open).
  bool CloseChildren() override;

  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

  // Makes a new MDI child around the source's view window, at the rectangle (screen
  // coordinates unless rectIsClient) or, without one, at the default place, with the document
  // icon and the view's menu. False when the source has no view window.
  bool DockView(Trevo::docking::AbstractDockSource &source, const RECT *rect, bool rectIsClient);

  bool PictureChosen() const { return m_pictureChosen; }
  bool UsesLargePicture() const { return m_useLarge; }
  // The picture's place in a client of the size: centred, never above or left of 0.
  static POINT PicturePlace(SIZE client, SIZE picture);

 protected:
  // The small or large picture: the "PNG" resources 33 and 37 of the application's module,
  // each loaded once for the process on first use and kept; null when absent.
  virtual Gdiplus::Bitmap *Picture(bool large);
  // The child a docked view goes into; tests make their own kind.
  virtual TrevoMDIChild *MakeDockedChild(HostedView *view, bool hideOnClose);
  void PaintBackground(HDC dc);

 private:
  owl::TDocManager *Manager() const;
  HINSTANCE PictureModule() const;
  // The picture drawn over the colour in a bitmap of its size, made again when either changes;
  // null when it cannot be made (the erase then draws the picture itself).
  HBITMAP ComposedPicture(Gdiplus::Bitmap *picture, bool large, COLORREF colour);

  owl::TDocManager *m_manager;
  bool m_pictureChosen = false;
  bool m_useLarge = false;
  HBITMAP m_composed = nullptr;
  Gdiplus::Bitmap *m_composedOf = nullptr;
  COLORREF m_composedOver = 0;
};
