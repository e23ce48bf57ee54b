/*
 * Exits with 0 when Kernel and Check return the same number.
 */
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
int main() { return Kernel() - Check(); }
