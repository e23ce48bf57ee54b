/*
 * Declares Utility and passes the base header on to its includers.
 */
#pragma once
#include "platform/base/base.h"
int Utility();
