/*
 * Shell takes its result from Core, so it returns 1.
 */
#include "app/shell/shell.h"
#include "app/core/core.h"
int Shell() { return Core(); }
