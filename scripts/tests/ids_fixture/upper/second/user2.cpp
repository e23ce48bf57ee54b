/*
 * Returns 0x80030006 as a literal, the value that kFirstName holds.
 */
#include "upper/first/names.h"

DWORD Late() { return 0x80030006; }
