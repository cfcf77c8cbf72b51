#!/usr/bin/env bash
# The speed limit's rate as a player sees it: the download manager (its
# transfers joined to an I/O loop, as in the launcher's worker) fetches from
# the test server on loopback with the limit set to FIGURE KB a second
# (default 300; 1 KB = 1024 bytes), once one large file (fetched in parts,
# several transfers at once) and once many small files, and prints the bytes,
# the seconds, the rate in KiB a second and its share of the setting. The
# first tenth of a second's burst is included, so runs of a few seconds read
# a little above the setting.
#   bash bench/services/limit_rate_bench.sh [FIGURE] [SECONDS, default 20]
# PRESET (default release) picks the build tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
figure=${1:-300}
seconds=${2:-20}
preset=${PRESET:-release}
rate=$((figure * 1024))

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target services_fetch_driver launcher_test_server >/dev/null
bin=build/$preset

work=$(mktemp -d "${TMPDIR:-/tmp}/limit_rate.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www/many" "$work/one" "$work/many"
bytes=$((rate * seconds))
head -c "$bytes" /dev/urandom >"$work/www/large.bin"
small=$((64 * 1024))
: >"$work/list"
for i in $(seq 1 $((bytes / small))); do
  head -c "$small" /dev/urandom >"$work/www/many/f$i.bin"
  printf 'many/f%s.bin %s %s %s\n' "$i" "$work/many/f$i.bin" \
    "$(md5sum "$work/www/many/f$i.bin" | cut -d' ' -f1)" "$small" >>"$work/list"
done

"$bin/tools/test_server/launcher_test_server" --root "$work/www" >"$work/server.out" &
pids+=($!)
for _ in $(seq 1 600); do
  grep -q '^port ' "$work/server.out" 2>/dev/null && break
  sleep 0.1
done
port=$(awk '/^port /{print $2}' "$work/server.out")
[[ -n "$port" ]] || { echo "test server did not start" >&2; exit 1; }
base="http://127.0.0.1:$port/"

report() {  # name, stderr of the driver
  python3 - "$1" "$2" "$rate" "$figure" <<'PY'
import re, sys
name, err, rate, figure = sys.argv[1], open(sys.argv[2]).read(), int(sys.argv[3]), sys.argv[4]
m = re.search(r"downloaded (\d+) bytes in ([0-9.]+) s", err)
if not m:
    sys.exit(f"{name}: no result: {err.strip()}")
got, secs = int(m.group(1)), float(m.group(2))
print(f"{name}: {got} bytes in {secs:.2f} s = {got / secs / 1024:.1f} KiB/s, "
      f"{100.0 * got / secs / rate:.1f} % of the setting {figure} KB/s")
PY
}

echo "limit $figure KB/s ($rate bytes a second), load $(cut -d' ' -f1 /proc/loadavg)"
"$bin/bench/services/services_fetch_driver" --limit "$figure" "$base" large.bin "$work/one/large.bin" \
  "$(md5sum "$work/www/large.bin" | cut -d' ' -f1)" "$bytes" 2>"$work/one.err"
report "one file of $bytes bytes" "$work/one.err"
"$bin/bench/services/services_fetch_driver" --limit "$figure" "$base" --list "$work/list" 2>"$work/many.err"
report "$((bytes / small)) files of $small bytes" "$work/many.err"
