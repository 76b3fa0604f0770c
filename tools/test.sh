#!/usr/bin/env bash
# Sets up and builds Vorlath, then runs every test (unit, integration, end-to-end).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
ctest --test-dir "${VORLATH_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
