// The channel calculation kinds of the standard extensions: "Absolute Value" (the size of each
// sample of the channel, in its unit) and "Derivative" (the rate of change of the channel,
// in its unit per second: the difference to the sample before over the sample interval; the
// first sample of a record takes the difference to the one after). Both compute from the
// channel's own samples in its base unit; their settings object holds nothing to set but is
// saved with the document (one version word) and read back through its class object.
//
// Each kind is a calculation class of the class registry's calculation category; a
// calculation aggregates the registry's "CalcEnumHost" and gives it one enumerator.
//
// Threads: the class objects may be asked from any thread; an enumerator serves one reader.
#pragma once

#include "data/recording/datainterfaces.h"
#include "platform/vek/vek.h"

namespace Calculations {

enum class Formula { AbsoluteValue, Derivative };

// The class ids of the two kinds (0 while the id space cannot be given).
DWORD AbsoluteValueClassId();
DWORD DerivativeClassId();

// The process's class object of a kind (not counted: it lives as long as the library).
ICalculationClass *ClassOf(Formula formula);

// A new settings object of the kinds (one reference).
IPersistObject *NewSettings();

// Registers both kinds with the registry, in its calculation category, and the class object
// of their settings. S_OK or the failure.
HRESULT RegisterCalculationClasses(IVEKClassRegistry *registry);

}  // namespace Calculations
