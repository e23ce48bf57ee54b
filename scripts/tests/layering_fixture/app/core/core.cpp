/*
 * Supplies the constant 1 that Shell and Bridge pass on.
 */
#include "app/core/core.h"
int Core() { return 1; }
