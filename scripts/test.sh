#!/usr/bin/env bash
# Sets up the machine, builds a preset and runs its tests.
#   scripts/test.sh                       the debug preset (ASan + UBSan), every test
#   scripts/test.sh tsan 'base|core'      the tsan preset, the tests whose label
#                                         matches the regular expression
#   scripts/test.sh tsan 'e2e' 'Tray'     ... leaving out the tests whose name
#                                         matches the third expression
#   scripts/test.sh tsan threaded '' build/debug/thread_probe.log
#                                         ... and only the tests that the thread
#                                         probe's notes of a debug run name
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-debug}
labels=${2:-}
excluded=${3:-}
probe_notes=${4:-}

bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

junit="$PWD/build/$preset/ctest-junit.xml"
# Two tests a processor: a test spends part of its time waiting (on a
# launcher's timers, its X server, a served stall), and with one a processor
# the processors stood idle a sixth of a debug run.
args=(--preset "$preset" --no-tests=error -j "$((2 * $(nproc)))" --output-junit "$junit")
if [[ -n "$labels" ]]; then args+=(-L "$labels"); fi
if [[ -n "$excluded" ]]; then args+=(-E "$excluded"); fi
if [[ -n "$probe_notes" ]]; then
  # ctest reads the file from the build folder: the path is absolute.
  selection="$PWD/build/$preset/tests_starting_threads"
  bash scripts/tests_starting_threads.sh "$probe_notes" "$selection" --preset "$preset"
  args+=(-I "$selection")
fi
# Tests that need a display start an X server of their own
# (tests/support/own_display.sh); none inherits one from here.
# The thread probe's notes are of this run alone (scripts/check_threaded.sh).
rm -f "build/$preset/thread_probe.log"
status=0
env -u DISPLAY -u XAUTHORITY ctest "${args[@]}" || status=$?
# The slowest tests and those that could not mount (a failure where
# LAUNCHER_REQUIRE_MOUNTS=1 says mounting is required).
bash scripts/test_report.sh "$junit" || status=1
# A test that starts threads in our programs without the "threaded" label,
# which the ThreadSanitizer run selects, fails the run (debug preset).
bash scripts/check_threaded.sh "build/$preset" --preset "$preset" || status=1
exit "$status"
