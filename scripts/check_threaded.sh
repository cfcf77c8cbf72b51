#!/usr/bin/env bash
# Holds the thread probe's notes of a test run against the "threaded" label:
# the ThreadSanitizer build runs only the tests so labelled, so a test that
# starts a thread in one of our programs without the label would leave its
# races unchecked. Fails, naming each such test and the programs of ours that
# started threads in it. A build without the probe (LAUNCHER_THREAD_PROBE
# off) has nothing to check.
#   scripts/check_threaded.sh <build dir> <ctest arguments selecting the tree...>
#   scripts/check_threaded.sh build/debug --preset debug
set -euo pipefail
build=$1
shift
log="$build/thread_probe.log"
if ! grep -q '^LAUNCHER_THREAD_PROBE:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  exit 0
fi
if [[ ! -e $log ]]; then
  # Some test of every run starts a thread; no notes at all means the probe
  # was not loaded, and the check would pass without looking.
  echo "thread check: no notes in $log: the thread probe did not run" >&2
  exit 1
fi

# "Test #12: name" for each test that carries the label.
threaded=$(ctest "$@" -N -L '^threaded$' | sed -n 's/^ *Test *#[0-9]*: //p' | sort -u)
unlabelled=$(cut -f1 "$log" | sort -u | comm -23 - <(printf '%s\n' "$threaded"))
if [[ -z $unlabelled ]]; then
  echo "--- thread check: every test whose programs start threads is labelled threaded"
  exit 0
fi
echo "thread check: these tests start threads in our programs but are not labelled threaded" \
     "(THREADED in their launcher_add_test), so ThreadSanitizer never runs them:" >&2
while read -r test; do
  programs=$(awk -F'\t' -v t="$test" '$1 == t { print $2 }' "$log" | sort -u | paste -sd' ')
  echo "  $test: $programs" >&2
done <<<"$unlabelled"
exit 1
