#!/usr/bin/env bash
# A downloading process killed with SIGKILL at each instant of the kill table
# (its first byte, 0.3 s and 0.8 s of the aggregate rate in, mid-download,
# right after a file's last byte, while a finished file is judged), ROUNDS
# times (default 10), then started again: per instant, the bytes that were on
# the disk at the kill (mean), what the rerun fetched again of them
# (refetch) and what it read back from the disk (re-read), as mean and
# maximum, the refetch's maximum also in seconds of the first run's
# aggregate rate (6 MiB/s: three transfers at 2 MiB/s).
#   bash bench/services/kill_series.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/debug}
rounds=${ROUNDS:-10}
test_bin="$build/tests/services/services_download_test"
[ -x "$test_bin" ] || { echo "build $test_bin first" >&2; exit 1; }
"$test_bin" --gtest_filter='Instants/DownloadKillTest.*' --gtest_repeat="$rounds" \
  --gtest_brief=1 2>&1 |
  awk -v rate=$((6 * 1048576)) '
    /^\[ kill at / {
      instant = $4; sub(":", "", instant)
      sent = $12; refetch = $(NF - 9); reread = $(NF - 2)
      n[instant]++; rs[instant] += refetch; rr[instant] += reread; se[instant] += sent
      if (refetch > rm[instant]) rm[instant] = refetch
      if (reread > wm[instant]) wm[instant] = reread
      if (!(instant in order)) { order[instant] = ++count; names[count] = instant }
    }
    /FAILED/ { failed = 1 }
    END {
      printf "%-26s %5s %12s %12s %9s %12s %12s %12s\n", "instant", "kills", "on disk",
             "refetch", "max", "(s of rate)", "re-read", "max"
      for (i = 1; i <= count; i++) {
        k = names[i]
        printf "%-26s %5d %12d %12d %9d %12.3f %12d %12d\n", k, n[k], se[k] / n[k],
               rs[k] / n[k], rm[k], rm[k] / rate, rr[k] / n[k], wm[k]
      }
      if (failed) print "(some rounds failed: see the test output)"
    }'
