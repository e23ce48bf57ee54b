#include "upper/first/names.h"

// A later sub-folder names this value: not seen from here.
DWORD Early() { return 0x80030005; }
