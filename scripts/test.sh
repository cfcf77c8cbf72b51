#!/usr/bin/env bash
# Sets up the machine, builds a preset and runs its tests.
#   scripts/test.sh                       the debug preset (ASan + UBSan), every test
#   scripts/test.sh tsan 'base|core'      the tsan preset, the tests whose label
#                                         matches the regular expression
#   scripts/test.sh tsan 'e2e' 'Tray'     ... leaving out the tests whose name
#                                         matches the third expression
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-debug}
labels=${2:-}
excluded=${3:-}

bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

args=(--preset "$preset" --no-tests=error -j "$(nproc)")
if [[ -n "$labels" ]]; then args+=(-L "$labels"); fi
if [[ -n "$excluded" ]]; then args+=(-E "$excluded"); fi
# Tests that need a display start an X server of their own
# (tests/support/own_display.sh); none inherits one from here.
env -u DISPLAY -u XAUTHORITY ctest "${args[@]}"
