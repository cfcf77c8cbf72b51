#!/usr/bin/env bash
# Writes a ctest test-number file (for `ctest -I`) that selects the tests of
# a tree whose names the thread probe's notes of a debug run hold: the tests
# that started a second thread in one of our processes. A process that never
# starts one cannot race, so the ThreadSanitizer run needs no others; a
# threaded test program's other tests (a hasher refused its thread, a state
# machine driven on the test's own thread) were fully checked by that debug
# run. Fails when the notes name no test of the tree, which would otherwise
# select every test or none without saying so. ctest reads the file from the
# build folder: give ctest its absolute path.
#   scripts/tests_starting_threads.sh <probe notes> <file to write> <ctest arguments selecting the tree...>
#   scripts/tests_starting_threads.sh build/debug/thread_probe.log "$PWD/build/tsan/tests_starting_threads" --preset tsan
set -euo pipefail
notes=$1
file=$2
shift 2
if [[ ! -s $notes ]]; then
  echo "tests starting threads: no thread probe notes at $notes" >&2
  exit 1
fi
# "Test #12: name" for each test of the tree; the notes are "<name>\t<program>".
numbers=$(ctest "$@" -N | sed -n 's/^ *Test *#\([0-9]*\): \(.*\)$/\1\t\2/p' |
  awk -F'\t' 'NR == FNR { started[$1] = 1; next } ($2 in started) { print $1 }' "$notes" - | paste -sd,)
if [[ -z $numbers ]]; then
  echo "tests starting threads: the notes in $notes name no test of this tree" >&2
  exit 1
fi
# Start, end and stride 0: only the numbers listed after them.
echo "0,0,0,$numbers" >"$file"
