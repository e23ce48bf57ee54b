// Units conversion: what the document hands the dialog and reads back, the preview of the
// selected samples and the conversion the dialog starts from.
#pragma once

#include <cstddef>
#include <vector>

#include "trevo/commands/handlershared.h"

namespace Trevo {

inline constexpr UINT kStringNoUnitsForCalculation = 18607;
inline constexpr size_t kMaxUnitsPreview = 200000;

enum UnitsDataState : LONG {
  kUnitsNoSelection = 0,  // none, or a single point
  kUnitsSeveralRecords = 1,
  kUnitsNoData = 2,
  kUnitsPreview = 3
};

// What the document hands the Units Conversion dialog and reads back.
struct UnitsDialogParams {
  DWORD channel = 0;
  DWORD channelKind = 1;  // 1 raw, 2 calculated with user units; the dialog may answer 4
  ULONGLONG selectionStart = kNoPosition;
  std::vector<float> preview;
  bool hasData = false;
  bool editable = true;
  bool rawChannel = true;
  COLORREF colour = 0x00FF0000;  // pure blue
  LONG action = 0;               // out: 0 whole channel, 1 selection only, 2 setting only
  LONG dataState = kUnitsNoSelection;
  // Out, for a calculated channel: the conversion's text, prefixes and decimal places.
  ZEL::String conversionText, basePrefix, userPrefix;
  DWORD decimals = 0;
  DWORD enabled = 1;
  // In: a copy of the channel's current conversion; out, for a raw channel: the chosen
  // conversion (an IUnitsConversion), counted.
  CComPtr<IUnknown> conversion;
};

// The dialog's request from the document's parameters, and the results back.
void FillUnitsRequest(const UnitsDialogParams &params, IUnitLibrary *library,
                      UnitsConversionRequest &request);
void ReadUnitsRequest(const UnitsConversionRequest &request, UnitsDialogParams &params);

// The selected samples of a channel within one record [start, end): at most 200,000, read
// in chunks into a buffer that grows by half. The state of the preview.
LONG ReadUnitsPreview(IRecordData *data, DWORD channel, ULONGLONG start, ULONGLONG end,
                      std::vector<float> *samples);
// A copy of the channel's conversion that the dialog starts from. For a channel whose
// calculation keeps user units (calculated), the conversion that calculation keeps, when it
// keeps one. Otherwise, with a selection range (two positions), the conversion of the first
// of its records with data for the channel; without one, the channel settings'
// (IZELChannelSettings). The default when none is found.
CComPtr<IUnknown> CurrentUnitsConversion(IRecordData *data, IUnknown *channelSettings,
                                         DWORD channel, const ULONGLONG *range,
                                         bool calculated = false);

}  // namespace Trevo
