/*
 * Utility returns Kernel's result, which in turn comes from Base.
 */
#include "utility/utility.h"

#include "platform/kernel/kernel.h"
int Utility() { return Kernel(); }
