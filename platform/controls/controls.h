// The standard and common controls as window classes of the window system.
#pragma once

#include "platform/controls/commctrl.h"
#include "platform/controls/stdctrl.h"
