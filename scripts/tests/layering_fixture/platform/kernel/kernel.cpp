/*
 * Kernel hands on the result of Base, which is 1.
 */
#include "platform/kernel/kernel.h"
int Kernel() { return Base(); }
