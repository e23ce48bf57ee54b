// The main frame's MDI client: the area of the MDI children. Closing its children closes the
// documents (their views take the children with them); it paints the application-workspace
// colour around a centred background picture, chosen once between a small and a large one;
// dropped files go to the frame.
//
// Threads: GUI thread only.
#pragma once

#include <optional>

#include "platform/owl/docmanag.h"
#include "platform/owl/mdi.h"

class TrevoMDIClient : public owl::TMDIClient {
 public:
  // The pictures' sizes in pixels.
  static constexpr SIZE kSmallPicture{794, 562};
  static constexpr SIZE kLargePicture{1595, 1129};

  // manager: the document manager to close (the application's when null).
  explicit TrevoMDIClient(owl::TModule *module = nullptr, owl::TDocManager *manager = nullptr);

  // Asks the manager whether it may close, then closes the documents first to last; false
  // when one refuses (the rest stay open).
  bool CloseChildren() override;

  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

  bool PictureChosen() const { return m_pictureChosen; }
  bool UsesLargePicture() const { return m_useLarge; }
  // The picture's place in a client of the size: centred, never above or left of 0.
  static POINT PicturePlace(SIZE client, SIZE picture);

 protected:
  // The size of a picture that loaded; nothing when its resource is absent.
  virtual std::optional<SIZE> PictureSize(bool large);
  void PaintBackground(HDC dc);

 private:
  owl::TDocManager *Manager() const;

  owl::TDocManager *m_manager;
  bool m_pictureChosen = false;
  bool m_useLarge = false;
};
