#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for a bounded time,
# as many at once as there are processors, each seeded from
# tests/fuzz/corpus/<target>/. Every target runs even when an
# earlier one fails; a crashing input is kept in the target's corpus folder as
# "crash-<digest>" so it stays a regression seed, and the script fails at the
# end when any target failed.
#   scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Copies every input libFuzzer left in the artifact folder (crash-, leak-,
# timeout-, oom-<sha1>) into the target's corpus folder, keeping its name.
keep_artifacts() {
  local artifacts=$1 corpus=$2 kept=0
  for artifact in "$artifacts"/*; do
    mkdir -p "$corpus"
    cp "$artifact" "$corpus/"
    echo "  kept $(basename "$artifact") as a regression seed in $corpus/"
    kept=1
  done
  return $((1 - kept))
}

shopt -s nullglob
fuzzers=(build/fuzz/fuzzers/*)
if (( ${#fuzzers[@]} == 0 )); then
  echo "no fuzzers were built" >&2
  exit 1
fi

# Runs one target for the bounded time; its output goes to "<work>/log" and
# "<work>/status" holds "ok" or "FAILED (exit N)".
fuzz_one() {
  local fuzzer=$1 work=$2 name corpus status=0 kept=0
  name=$(basename "$fuzzer")
  corpus=tests/fuzz/corpus/$name
  mkdir -p "$work/corpus" "$work/artifacts"
  local seeds=()
  if [[ -d $corpus ]]; then
    seeds=("$corpus")
  else
    echo "  note: no seed folder $corpus; $name starts empty" >>"$work/log"
  fi
  "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "${seeds[@]}" >>"$work/log" 2>&1 || status=$?
  keep_artifacts "$work/artifacts" "$corpus" >>"$work/log" && kept=1
  if (( status != 0 || kept )); then
    echo "FAILED (exit $status)" >"$work/status"
  else
    echo ok >"$work/status"
  fi
}

# The targets run side by side, one a processor; each is single-threaded.
jobs_max=$(nproc)
works=()
for fuzzer in "${fuzzers[@]}"; do
  while (( $(jobs -rp | wc -l) >= jobs_max )); do wait -n || true; done
  work=$(mktemp -d)
  works+=("$work")
  echo "fuzzing $(basename "$fuzzer") for ${seconds}s"
  fuzz_one "$fuzzer" "$work" &
done
wait

failed=()
for i in "${!fuzzers[@]}"; do
  name=$(basename "${fuzzers[$i]}")
  work=${works[$i]}
  echo "--- $name: $(cat "$work/status" 2>/dev/null || echo 'FAILED (no status)')"
  tail -n 25 "$work/log"
  if [[ $(cat "$work/status" 2>/dev/null) != ok ]]; then failed+=("$name"); fi
  rm -rf "$work"
done

if (( ${#failed[@]} > 0 )); then
  echo "fuzzers that failed: ${failed[*]}" >&2
  exit 1
fi
echo "every fuzzer ran clean"
