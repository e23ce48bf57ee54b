// TLayoutWindow and TLayoutMetrics: children placed by constraints on their edges and
// sizes, relative to the parent or to siblings laid out before them.
//
// Each child has four constraints: X (a horizontal edge), Y (a vertical edge), Width (a
// width or a second horizontal edge) and Height. Values are pixels or layout units (an
// eighth of the window's font height). A child's rectangle is right-exclusive, like RECT.
// Constraints that refer to each other in a cycle cannot be solved: Layout throws TXOwl.
#pragma once

#include <vector>

#include "platform/owl/windows/window.h"

namespace owl {

enum TEdge { lmLeft, lmTop, lmRight, lmBottom, lmCenter };
enum TWidthHeight { lmWidth = lmCenter + 1, lmHeight };
enum TMeasurementUnits { lmPixels, lmLayoutUnits };
enum TRelationship {
  lmAsIs = 0,
  lmPercentOf = 1,
  lmAbove = 2,
  lmLeftOf = lmAbove,
  lmBelow = 3,
  lmRightOf = lmBelow,
  lmSameAs = 4,
  lmAbsolute = 5
};

// The parent as the window a constraint refers to.
inline TWindow *const lmParent = nullptr;

struct TLayoutConstraint {
  TWindow *RelWin = lmParent;  // the window referred to; lmParent for the parent
  uint MyEdge = lmLeft;        // TEdge or TWidthHeight of this child
  TRelationship Relationship = lmAsIs;
  TMeasurementUnits Units = lmLayoutUnits;
  uint OtherEdge = lmLeft;  // of RelWin
  int Value = 0;            // margin, value or percent
};

struct TEdgeConstraint : TLayoutConstraint {
  void Set(TEdge edge, TRelationship rel, TWindow *otherWin, TEdge otherEdge, int value = 0);
  void Absolute(TEdge edge, int value) { Set(edge, lmAbsolute, lmParent, edge, value); }
  void PercentOf(TWindow *otherWin, TEdge edge, int percent) {
    Set(edge, lmPercentOf, otherWin, edge, percent);
  }
  void Above(TWindow *sibling, int margin = 0) { Set(lmBottom, lmAbove, sibling, lmTop, margin); }
  void Below(TWindow *sibling, int margin = 0) { Set(lmTop, lmBelow, sibling, lmBottom, margin); }
  void LeftOf(TWindow *sibling, int margin = 0) { Set(lmRight, lmLeftOf, sibling, lmLeft, margin); }
  void RightOf(TWindow *sibling, int margin = 0) {
    Set(lmLeft, lmRightOf, sibling, lmRight, margin);
  }
  void SameAs(TWindow *otherWin, TEdge edge) { Set(edge, lmSameAs, otherWin, edge, 0); }
  void SameAs(TWindow *otherWin, TEdge otherEdge, TEdge edge) {
    Set(edge, lmSameAs, otherWin, otherEdge, 0);
  }
  void AsIs(TEdge edge) { Set(edge, lmAsIs, lmParent, edge, 0); }
};

// A constraint on an edge, or on the size K (lmWidth or lmHeight).
template <TWidthHeight K>
struct TEdgeOrSizeConstraint : TEdgeConstraint {
  using TEdgeConstraint::Absolute;
  using TEdgeConstraint::AsIs;
  using TEdgeConstraint::PercentOf;
  using TEdgeConstraint::SameAs;
  void Absolute(int value) { SetSize(lmAbsolute, lmParent, K, value); }
  void PercentOf(TWindow *otherWin, int percent, TWidthHeight otherSize = K) {
    SetSize(lmPercentOf, otherWin, otherSize, percent);
  }
  void SameAs(TWindow *otherWin, TWidthHeight otherSize = K, int value = 0) {
    SetSize(lmSameAs, otherWin, otherSize, value);
  }
  void AsIs() { SetSize(lmAsIs, lmParent, K, 0); }

 private:
  void SetSize(TRelationship rel, TWindow *otherWin, TWidthHeight other, int value) {
    MyEdge = K;
    Relationship = rel;
    RelWin = otherWin;
    OtherEdge = other;
    Value = value;
  }
};

struct TEdgeOrWidthConstraint : TEdgeOrSizeConstraint<lmWidth> {};
struct TEdgeOrHeightConstraint : TEdgeOrSizeConstraint<lmHeight> {};

class TLayoutMetrics {
 public:
  TLayoutMetrics();
  void SetMeasurementUnits(TMeasurementUnits units);

  TEdgeConstraint X;
  TEdgeConstraint Y;
  TEdgeOrWidthConstraint Width;
  TEdgeOrHeightConstraint Height;
};

class TLayoutWindow : virtual public TWindow {
 public:
  TLayoutWindow(TWindow *parent, LPCWSTR title = nullptr, TModule *module = nullptr);
  ~TLayoutWindow() override;

  // Places the children with metrics; the others keep their rectangles.
  virtual void Layout();
  void SetChildLayoutMetrics(TWindow &child, const TLayoutMetrics &metrics);
  bool GetChildLayoutMetrics(const TWindow &child, TLayoutMetrics &metrics) const;
  bool RemoveChildLayoutMetrics(const TWindow &child);

  // The rectangle Layout gives a child (its client-relative window rectangle).
  static TRect SolveRect(TWindow &child, const TLayoutMetrics &m, const TRect &parentClient,
                         int fontHeight, const std::vector<std::pair<TWindow *, TRect>> &solved,
                         bool *ok);

  void RemoveChild(TWindow *child) override;
  void EvSize(uint sizeType, const TSize &size) override;

 protected:
  TLayoutWindow();
  void SetupWindow() override;
  // Drops a departing child's metrics and the constraints' references to it.
  void ForgetChild(TWindow *child);
  // Pixels of one layout unit times value.
  int LayoutUnitsToPixels(int value) const;
  // The height of the font layout units derive from.
  int FontHeight = 0;
  TSize ClientSize;

 private:
  struct TChildMetrics {
    TWindow *Child;
    TLayoutMetrics Metrics;
  };
  std::vector<TChildMetrics> ChildMetrics;
  unsigned LayoutPasses = 0;  // counts Layout calls, nested ones included

  DECLARE_RESPONSE_TABLE(TLayoutWindow);
};

}  // namespace owl
