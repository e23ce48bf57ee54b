// The window-system headers the controls build on.
#pragma once

#include "platform/win/clipboard.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/metrics.h"
#include "platform/win/shell.h"
#include "platform/win/win.h"
