/*
 * Declares Check and brings the kernel header in with it.
 */
#pragma once
#include "platform/kernel/kernel.h"
int Check();
