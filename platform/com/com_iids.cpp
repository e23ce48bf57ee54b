// Keeps the library non-empty while it holds only declarations.
#include "platform/com/objidl_storage.h"
