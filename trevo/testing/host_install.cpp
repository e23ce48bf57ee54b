// Every test program that links the fixtures runs with the default fake host installed.
#include "trevo/testing/host_fixtures.h"

namespace {
const bool g_installed = (trevotest::RestoreHost(), true);
}  // namespace
