#include "trevo/extensionview.h"
