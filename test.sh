#!/usr/bin/env bash
# Builds everything and runs every test. Extra arguments go to ctest (for example -R Guid).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
qv_install_deps
qv_build
# A test without a time limit of its own gets this one: a hung test fails, the run goes on.
ctest --test-dir "$QV_BUILD_DIR" -j "$(nproc)" --output-on-failure --no-tests=error \
  --timeout 1500 "$@"
