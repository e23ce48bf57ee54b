// The settings record of repeated selections and of the multiple add to the data pad: its
// time conditions and their stream form. The data pad's side completes the record's users;
// the record itself, its defaults and its form live here, below the messages that carry it.
//
// Stream form (through the object-persistence streams): u16 version 3, f64 selection period,
// i32 step-through, u16 allow-partial, i32 find-using, the select-time condition, u16 every,
// the every-time condition, the comment fields, the marker fields, the Vimbe fields, then the
// end marker 987654 as an i32. Blanks of texts are written as underscores and read back as
// blanks. Versions 0 and 1 hold only the first four values.
//
// Threads: a value; used by one thread at a time.
#pragma once

#include "platform/vek/binstreams.h"
#include "utility/text/zelstring.h"

// The time control's value: seconds, a unit (0 µs, 1 ms, 2 s, 3 min, 4 h), an error code
// and the text the user typed, as the record stores it. The control and its own value are
// the controls' (controls/edits/timeedit.h).
namespace ZELTimeUnitCtrl {
struct StoredTimeValue {
  double seconds = 1.0;
  LONG unit = 2;
  LONG error = 0;
  ZEL::String text;
};
}  // namespace ZELTimeUnitCtrl

// The quiet NaN the record's unstored halves take: bits 0x7FF8700000000000.
double RepeatSelectNaN();

// One time condition of the record.
struct MultiAddCondition {
  struct Pair {
    double first = 0.0;
    double second = RepeatSelectNaN();
  };

  MultiAddCondition() = default;
  MultiAddCondition(double seconds, LONG unit, LONG error, const ZEL::String &text);
  void Init(double seconds, LONG unit, LONG error, const ZEL::String &text);

  // Fifth to first number, the first halves of the second and the first pair, then the time.
  HRESULT Save(IBinOutStream *out) const;
  // The same order; both second halves become NaN. E_FAIL at the first read that fails.
  HRESULT Load(IBinInStream *in);

  double numbers[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
  Pair pair1, pair2;
  ZELTimeUnitCtrl::StoredTimeValue time;
};

struct RepeatSelectData {
  static constexpr DWORD kVersion = 3;
  static constexpr LONG kEndMarker = 987654;

  RepeatSelectData();
  // The way and its fields back to their defaults; the period, step-through, Vimbe select
  // and the conditions are kept.
  void Reset();
  void SetCommentPlacement(LONG placement) { CommentPlacement = placement; }

  // Answers the result of writing the end marker.
  HRESULT Save(IBinOutStream *out) const;
  // Throws XZEL 0xA0048205 for a version above 3; E_FAIL at a failed read or a wrong end
  // marker. Fields a failed or shorter load did not reach keep their values.
  HRESULT Load(IBinInStream *in);

  MultiAddCondition::Pair SelectionPeriod{15.0, RepeatSelectNaN()};
  LONG StepThrough = 0;
  bool AllowPartial = true;
  LONG FindUsing = 0;
  MultiAddCondition SelectTime;
  bool EveryChecked = false;
  MultiAddCondition EveryTime;
  LONG CommentChannel = -2;
  ZEL::String CommentText;
  LONG CommentSelect = 0;
  MultiAddCondition CommentForTime;
  LONG CommentPlacement = 1;
  ZEL::String NextCommentText;
  LONG MarkerChannel = -2;
  LONG MarkerSelect = 0;
  MultiAddCondition MarkerForTime;
  LONG MarkerPlacement = 1;
  LONG VimbeSelect = 0;
  MultiAddCondition VimbeFrom;
  MultiAddCondition VimbeTo;
};
