#include "lower/ids.h"

// The only name of this value is declared above this folder.
DWORD Upper() { return 0x80020002; }
