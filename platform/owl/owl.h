// The application framework.
#pragma once

#include "platform/owl/applicat.h"
#include "platform/owl/cmdline.h"
#include "platform/owl/color.h"
#include "platform/owl/dc.h"
#include "platform/owl/defs.h"
#include "platform/owl/eventhan.h"
#include "platform/owl/except.h"
#include "platform/owl/filename.h"
#include "platform/owl/gdiobjec.h"
#include "platform/owl/geometry.h"
#include "platform/owl/menu.h"
#include "platform/owl/module.h"
#include "platform/owl/resid.h"
#include "platform/owl/scroller.h"
#include "platform/owl/window.h"
#include "platform/owl/windowev.h"
