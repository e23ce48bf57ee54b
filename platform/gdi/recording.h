// The recording engine: a DC that keeps every call with its arguments and the DC state,
// for tests to inspect. A recorder can also be attached to any other DC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdidefs.h"

namespace qv::gdi {

struct RecordedState {
  COLORREF textColor, bkColor;
  int bkMode, rop2, mapMode, fillMode;
  UINT textAlign;
  COLORREF penColor;
  DWORD penStyle;
  int penWidth;
  UINT brushStyle;
  COLORREF brushColor;
  std::u16string fontFace;
  LONG fontHeight;
  LONG fontWeight;
  POINT currentPos;
};

struct RecordedCall {
  std::string name;           // "LineTo", "FillRect", ...
  std::vector<int64_t> args;  // integer arguments in order (points as x, y)
  std::u16string text;        // text output calls
  RecordedState state;        // the DC state at the call
};

struct Recorder {
  std::vector<RecordedCall> calls;
};

// A DC with no pixels of its own (device caps of a 96-dpi display of the given size);
// drawing calls are recorded, state calls work as on any DC.
HDC CreateRecordingDC(int width, int height);
// The same with the resolution (LOGPIXELSX, LOGPIXELSY) and TECHNOLOGY it reports: a stand-in
// for printers and previews whose two resolutions differ.
HDC CreateRecordingDC(int width, int height, int logPixelsX, int logPixelsY,
                      int technology = DT_RASDISPLAY);
// Starts recording on any DC (no-op when it records already).
void AttachRecorder(HDC dc);
// The calls recorded so far; empty for a DC that does not record.
const std::vector<RecordedCall> &RecordedCalls(HDC dc);
void ClearRecordedCalls(HDC dc);

}  // namespace qv::gdi
