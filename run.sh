#!/usr/bin/env bash
# Builds the program and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
qv_install_deps
qv_build
exec "$QV_BUILD_DIR/bin/quorvane" "$@"
