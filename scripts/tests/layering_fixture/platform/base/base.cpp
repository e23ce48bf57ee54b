/*
 * Supplies the constant 1 that Kernel, Utility and Store build on.
 */
#include "platform/base/base.h"
int Base() { return 1; }
