// Running outside tools from tests (readers of the files the layer writes, compilers).
#pragma once

#include <string>

namespace qv::testing {

// Runs cmd through /bin/sh and returns its standard output; rc, when given, receives the
// exit status (-1 when the command could not be started or did not exit normally).
std::string RunShell(const std::string &cmd, int *rc = nullptr);

}  // namespace qv::testing
