#!/usr/bin/env bash
# A player's journey with a game of a real size through the real launcher
# (launcher.exe under a virtual X server, with its window): the first
# install, the next start with the game in place, an update, the next start
# after it, a repair, and an install killed while its files are moved into
# the game folder, then started again. Per step: wall time, what the
# launcher's process read (through read calls, and from the disk with the
# page cache dropped before the step; root only), wrote, its CPU seconds,
# its peak resident memory, the bytes the publisher served, and the longest
# time its window took to answer a UI dump request (big_game_journey.py).
#
# The game (the local publisher's, grown; content_generator.h, BulkGame),
# by default: 100,000 files, of which one in 50 is a file of 64 KiB to
# 4 MiB, the others 1 B to 32 KiB, beside 16 files of 256 MiB full of data:
# about 9.5 GB in all. Each version after the first changes about one file
# in 37 (one in ten of the small ones changed through a patch, the others
# fetched whole), removes one in 101 and adds 500; the unchanged files are
# hard links of the version before. The publisher's content and one
# installed game take about twice the game's size on the disk.
#   bench/core/big_game_bench.sh [FOLDER]   (default: a new folder in $TMPDIR)
# FILES, SMALL_KIB, MEDIUM_EVERY, MEDIUM_MIB, LARGE_FILES and LARGE_MIB set
# the game; STEPS the steps (default install,next,update,next,repair,kill);
# DROP_CACHES=0 keeps the page cache between steps; KEEP=1 keeps the folder;
# HEAPTRACK_DIR=DIR records each launcher start with heaptrack (big_game_journey.py).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$root/bench/core/big_game_bench.sh" "$@"
fi

cmake --preset release >/dev/null
cmake --build --preset release --target launcher launcher_publisher stand_in_game launcher_ui_step \
  post_launcher_message >/dev/null
build=$root/build/release
launcher_bin=$build/project/Launcher/launcher.exe

work=${1:-$(mktemp -d "${TMPDIR:-/tmp}/big-game.XXXXXX")}
mkdir -p "$work"
work=$(cd "$work" && pwd)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # The stand-in games and launchers still running from the folder.
  for exe in /proc/[0-9]*/exe; do
    [[ $(readlink "$exe" 2>/dev/null) == "$work"/* ]] && kill "$(basename "$(dirname "$exe")")" 2>/dev/null
  done
  wait 2>/dev/null || true
  [[ "${KEEP:-0}" == 1 ]] || rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work/app" "$work/app_fresh" "$work/app2" "$work/run" "$work"/*.jsonl "$work"/*.txt
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run LANG=C
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$work/app/save"
chmod 700 "$XDG_RUNTIME_DIR"

echo "generating the game in $work/content ..."
generated=$(date +%s.%N)
"$build/tools/publisher/launcher_publisher" --content "$work/content" --port 0 --game-version 10077_0_1 \
  --launcher-program "$launcher_bin" --setting "$work/app/save/setting.json" \
  --game-files "${FILES:-100000}" --small-kib "${SMALL_KIB:-32}" \
  --medium-every "${MEDIUM_EVERY:-50}" "${MEDIUM_MIB:-4}" \
  --large-files "${LARGE_FILES:-16}" --large-mib "${LARGE_MIB:-256}" --dense-large >"$work/publisher.out" &
pids+=($!)
publisher=$!
until grep -q '^base ' "$work/publisher.out"; do
  kill -0 "$publisher" 2>/dev/null || { echo "the publisher ended"; exit 1; }
  sleep 0.5
done
game=$work/content/game/10077_0_1
printf 'generated in %.0f s: %s files, %s\n' "$(echo "$(date +%s.%N) - $generated" | bc)" \
  "$(find "$game" -type f | wc -l)" "$(du -sh "$game" | cut -f1)"

cp "$work/content/launcher/1.0.1/launcher_version_map.txt" "$work/app/"
cp "$launcher_bin" "$work/app/launcher.exe"
# The player updates by hand: a new version waits for a click on the main
# button.
echo '{"closeToHide": true, "autoUpdate": false}' >"$work/app/save/EnvConfig.json"
cp -a "$work/app" "$work/app_fresh"

python3 "$root/bench/core/big_game_journey.py" "$work" "$build" "$publisher"
