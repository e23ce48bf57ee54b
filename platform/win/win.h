// The window system.
#pragma once

#include "platform/win/accel.h"
#include "platform/win/dialog.h"
#include "platform/win/geometry.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/message.h"
#include "platform/win/messages.h"
#include "platform/win/metrics.h"
#include "platform/win/msgbox.h"
#include "platform/win/paint.h"
#include "platform/win/presenter.h"
#include "platform/win/types.h"
#include "platform/win/window.h"
