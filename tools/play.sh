#!/usr/bin/env bash
# Sets up and builds Vorlath, then starts the game from its run directory
# (build/run: the game, its font and pictures; its text files are written there too).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cd "${VORLATH_BUILD_DIR:-build}/run"
exec ./vorlath
