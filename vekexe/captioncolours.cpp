/*
 * Looks up a fixed caption colour by id with a linear scan of a table that ends at the entry of id
 * −1.
 */
#include "vekexe/captioncolours.h"

namespace {

struct CaptionColour {
  int id;
  owl::TColor colour;
  owl::TColor second;
};

const CaptionColour &Entry(int i) {
  // Ids may have gaps: 8 has no row, so a search for it runs to the −1 row and gives red. New rows
  // must go before that row.
  static const CaptionColour table[] = {
      {0, {20, 105, 177}, {20, 105, 177}},
      {1, {255, 255, 255}, {10, 10, 10}},
      {2, {20, 105, 177}, {20, 105, 177}},
      {3, {170, 96, 27}, {170, 96, 27}},
      {4, {255, 255, 255}, {10, 10, 10}},
      {5, {243, 137, 37}, {243, 137, 37}},
      {6, {79, 11, 16}, {79, 11, 16}},
      {7, {255, 255, 255}, {10, 10, 10}},
      {9, {140, 140, 140}, {140, 140, 140}},
      {10, {85, 116, 181}, {85, 116, 181}},
      {11, {229, 229, 229}, {229, 229, 229}},
      {12, {240, 240, 240}, {240, 240, 240}},
      {13, {0, 0, 0}, {0, 0, 0}},
      {-1, {}, {}},
  };
  return table[i];
}

}  // namespace

owl::TColor FindCaptionColour(int id) {
  for (int i = 0; Entry(i).id >= 0; ++i)
    if (Entry(i).id == id) return Entry(i).colour;
  return owl::TColor(255, 0, 0);
}
