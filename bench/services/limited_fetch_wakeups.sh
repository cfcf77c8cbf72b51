#!/usr/bin/env bash
# Wakeups during a download held to a speed limit: the download manager with
# its transfers joined to an I/O loop (as in the launcher's worker), the same
# manager pumped on a 2 ms tick (as the worker drove it before), and aria2c
# at the same limit, all fetching one file from the test server on loopback
# at once. Measured over the same windows by bench/core/idle_measure.py: CPU
# as a share of a core and wakeups a second (context switches of all
# threads), minimum and median of the rounds, each thread's wakeups, and the
# ratio of the loop-driven manager to the ticked one.
#   taskset -c 2-7 bash bench/services/limited_fetch_wakeups.sh [seconds a round, default 10] [rounds, default 5]
# LIMIT_FIGURE (default 100) is the launcher's setting in KB a second: FIGURE x 1024 bytes a
# second (100: 102,400 bytes a second).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
rounds=${2:-5}
figure=${LIMIT_FIGURE:-100}
rate=$((figure * 1024))

command -v aria2c >/dev/null || { apt-get update -qq && apt-get install -y -qq aria2 >/dev/null; }
cmake --preset release >/dev/null
cmake --build --preset release --target services_fetch_driver launcher_test_server >/dev/null
bin=build/release

work=$(mktemp -d "${TMPDIR:-/tmp}/limited_fetch.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/loop" "$work/tick" "$work/aria2"
# Enough for every round at the limit, with room to spare.
bytes=$(( (rate * seconds * (rounds + 2)) * 2 ))
head -c "$bytes" /dev/urandom >"$work/www/slow.bin"
md5=$(md5sum "$work/www/slow.bin" | cut -d' ' -f1)

"$bin/tools/test_server/launcher_test_server" --root "$work/www" >"$work/server.out" &
pids+=($!)
for _ in $(seq 1 600); do
  grep -q '^port ' "$work/server.out" 2>/dev/null && break
  sleep 0.1
done
port=$(awk '/^port /{print $2}' "$work/server.out")
[[ -n "$port" ]] || { echo "test server did not start" >&2; exit 1; }
base="http://127.0.0.1:$port/"

"$bin/bench/services/services_fetch_driver" --limit "$figure" "$base" slow.bin "$work/loop/slow.bin" "$md5" "$bytes" \
  2>"$work/loop.err" &
loop=$!
pids+=("$loop")
"$bin/bench/services/services_fetch_driver" --tick --limit "$figure" "$base" slow.bin "$work/tick/slow.bin" "$md5" "$bytes" \
  2>"$work/tick.err" &
tick=$!
pids+=("$tick")
aria2c -q --max-download-limit="$rate" --file-allocation=none --allow-overwrite=true -d "$work/aria2" \
  "${base}slow.bin" >/dev/null 2>&1 &
aria=$!
pids+=("$aria")
sleep 3  # all three past their start and their first burst
for pid in "$loop" "$tick" "$aria"; do kill -0 "$pid" || { echo "a contender ended early" >&2; exit 1; }; done

echo "download of $bytes bytes held to $rate bytes a second (limit figure $figure), load $(cut -d' ' -f1 /proc/loadavg)"
python3 bench/core/idle_measure.py "$seconds" "$rounds" "manager on its loop=$loop@1" \
  "manager, 2 ms tick=$tick" "aria2c=$aria"
# The manager's file is sized at once (sparse): its allocated blocks show
# what arrived (aria2c keeps up to 16 MiB in its cache before writing).
for d in loop tick; do
  got=$(( $(stat -c '%b * %B' "$work/$d/slow.bin" 2>/dev/null || echo 0) ))
  printf '%s: about %s bytes on disk after %s s\n' "$d" "$got" "$(( seconds * rounds + 3 ))"
done
