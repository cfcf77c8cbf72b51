#!/usr/bin/env bash
# Reads the JUnit file of a ctest run (ctest --output-junit) and prints the
# ten slowest tests and the tests that skipped because they could not mount
# a file system of their own (their skip message starts with "NEEDS-MOUNT:",
# tests/support/small_disk.h). With LAUNCHER_REQUIRE_MOUNTS=1 (CI, which
# runs as root and can mount) such a skip fails the report.
#   scripts/test_report.sh build/debug/ctest-junit.xml
set -euo pipefail
junit=$1
if [[ ! -s $junit ]]; then
  echo "test report: no JUnit file at $junit" >&2
  exit 1
fi

# One line a test case: "<seconds> <status> <name>", and "MOUNT <name>" for
# a skipped case whose output carries the marker.
cases=$(awk '
  /<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    time = $0; sub(/.* time="/, "", time); sub(/".*/, "", time)
    status = $0; sub(/.* status="/, "", status); sub(/".*/, "", status)
    print time, status, name
  }
  /NEEDS-MOUNT:/ && status == "notrun" && !(name in mount) { mount[name] = 1; print "MOUNT", name }
' "$junit")

echo "--- the 10 slowest tests"
# awk reads the whole sorted list: a head that closed the pipe early would
# kill sort with SIGPIPE, which pipefail reports as a failed run.
grep -v '^MOUNT ' <<<"$cases" | sort -g -r -k1,1 | awk 'NR <= 10 { printf "  %8.1f s  %s\n", $1, $3 }'

needs_mount=$(grep '^MOUNT ' <<<"$cases" | cut -d' ' -f2- || true)
count=0
if [[ -n $needs_mount ]]; then count=$(wc -l <<<"$needs_mount"); fi
echo "--- tests skipped for want of a mount: $count"
if (( count > 0 )); then
  sed 's/^/  /' <<<"$needs_mount"
  if [[ ${LAUNCHER_REQUIRE_MOUNTS:-0} == 1 ]]; then
    echo "test report: $count test(s) could not mount a file system where mounting is required" >&2
    exit 1
  fi
fi
