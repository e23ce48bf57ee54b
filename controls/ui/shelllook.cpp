#include "controls/ui/shelllook.h"

bool NewShellLook = false;
