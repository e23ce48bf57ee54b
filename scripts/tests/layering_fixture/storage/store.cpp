/*
 * Adds two results that both come from Base: 1 + 1 gives 2.
 */
#include "platform/base/base.h"
#include "utility/utility.h"
int Store() { return Utility() + Base(); }
