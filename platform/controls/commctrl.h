// The common controls.
#pragma once

#include "platform/controls/stdctrl.h"
