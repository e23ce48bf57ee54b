// The kernel services of the platform layer.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/error.h"
#include "platform/kernel/file.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/localeinfo.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/message.h"
#include "platform/kernel/module.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/systime.h"
#include "platform/kernel/version.h"
