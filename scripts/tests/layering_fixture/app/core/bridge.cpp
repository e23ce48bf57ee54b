/*
 * Forwards to Shell, whose own result comes from Core.
 */
#include "app/shell/shell.h"
int Bridge() { return Shell(); }
