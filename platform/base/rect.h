// Rectangle and point helpers with the Windows rules: a rectangle is empty when
// right <= left or bottom <= top; right and bottom are exclusive.
#pragma once

#include "platform/base/wintypes.h"

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT r);
BOOL CopyRect(LPRECT dst, const RECT *src);
BOOL IsRectEmpty(const RECT *r);
BOOL EqualRect(const RECT *a, const RECT *b);
BOOL PtInRect(const RECT *r, POINT pt);
BOOL OffsetRect(LPRECT r, int dx, int dy);
BOOL InflateRect(LPRECT r, int dx, int dy);
// Empty result (all zero) and FALSE when the two do not overlap.
BOOL IntersectRect(LPRECT dst, const RECT *a, const RECT *b);
// The bounding rectangle; empty inputs are ignored. FALSE when the result is empty.
BOOL UnionRect(LPRECT dst, const RECT *a, const RECT *b);
// a less b when b covers a whole side of a; otherwise a. FALSE when the result is empty.
BOOL SubtractRect(LPRECT dst, const RECT *a, const RECT *b);
