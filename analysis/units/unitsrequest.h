// What the Units Conversion dialog is asked to edit: the channel, its current conversion, the
// selected samples it can pick calibration values from and the data the new units may apply
// to. The caller fills it; the dialog writes the edited definition and the chosen mode back.
#pragma once

#include <memory>
#include <vector>

#include "data/units/unitname.h"
#include "data/units/unitsconv.h"
#include "platform/com/atlbase.h"

struct UnitsConversionRequest {
  // Modes: which data the units apply to.
  static constexpr INT32 kAllAndNewData = 0, kSelectedBlocks = 1, kNewDataOnly = 2;
  // Data states.
  static constexpr INT32 kNoSelection = 0, kNotContinuous = 1, kNoData = 2, kDataPresent = 3;

  CComPtr<IUnitLibrary> library;
  INT32 channel = 0;
  // A low byte 2, or 4 without bit 0x20000000, marks a calculated channel.
  INT32 channelKind = 1;
  UnitConvData definition;
  INT32 firstTick = 0, firstRecord = 0;
  std::shared_ptr<const std::vector<float>> samples;
  INT32 sampleCount = 0;
  bool selectedBlocksAllowed = false;
  bool allDataAllowed = true;
  bool newDataAllowed = true;
  COLORREF traceColour = 0;
  INT32 mode = kAllAndNewData;
  INT32 dataState = kNoSelection;

  bool IsCalculated() const {
    const DWORD kind = DWORD(channelKind);
    return (kind & 0xFF) == 2 || ((kind & 0xFF) == 4 && !(kind & 0x20000000));
  }
};
