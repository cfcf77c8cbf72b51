#!/usr/bin/env bash
# Fetches files over loopback from three servers: the test server, nginx
# (sendfile on, listening on 127.0.0.1 only), and the same nginx limiting each
# connection's rate (limit_rate, as a mirror does; there the parts' start
# shows), with:
#   - the download manager (parts, resume records, MD5 check of every file),
#     its transfers joined to an I/O loop as in the launcher's worker,
#   - the same manager pumped on a 2 ms tick instead (as the worker drove
#     it before its transfers joined the loop),
#   - curl (checks nothing),
#   - curl then md5sum -c (the fair peer: the same checked result),
#   - aria2c -x5 -s5 with its MD5 check,
# for two loads each: one file of SIZE bytes (default 1 GiB) and five files of
# 200 MiB queued at once (smaller under the rate limit: LIMITED_SIZE, default
# 128 MiB, and five of a fifth of it, at LIMIT_RATE per connection, default
# 16m). The contenders' runs are interleaved, round after round (ROUNDS,
# default 5), so a change of the machine's load hits them alike; each gets
# its minimum and median wall time, its median CPU seconds, and the ratios
# against curl and curl then md5sum; the manager's peak resident memory
# (the largest round's) is printed beside them.
#   taskset -c 2-7 bash bench/services/fetch_bench.sh [SIZE_BYTES]
set -euo pipefail
cd "$(dirname "$0")/../.."
size=${1:-1073741824}
small=$((200 * 1048576))
limited_size=${LIMITED_SIZE:-$((128 * 1048576))}
limit_rate=${LIMIT_RATE:-16m}
rounds=${ROUNDS:-5}

need=()
command -v curl >/dev/null || need+=(curl)
command -v aria2c >/dev/null || need+=(aria2)
command -v bc >/dev/null || need+=(bc)
[[ -x /usr/bin/time ]] || need+=(time)
command -v nginx >/dev/null || need+=(nginx)
if ((${#need[@]})); then
  apt-get update -qq && apt-get install -y -qq "${need[@]}" >/dev/null
fi

cmake --preset release >/dev/null
cmake --build --preset release --target services_fetch_driver launcher_test_server >/dev/null
bin=build/release

work=$(mktemp -d "${TMPDIR:-/tmp}/fetch_bench.XXXXXX")
server_pid=""
nginx_pid=""
cleanup() {
  for pid in $server_pid $nginx_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/out" "$work/nginx"
# nginx's worker runs as an unprivileged user: it must reach the content.
chmod 755 "$work" "$work/www"

# The content: random bytes on disk, so both servers read the same files.
head -c "$size" /dev/urandom >"$work/www/big.bin"
for i in 1 2 3 4 5; do head -c "$small" /dev/urandom >"$work/www/f$i.bin"; done
head -c "$limited_size" /dev/urandom >"$work/www/lbig.bin"
for i in 1 2 3 4 5; do head -c "$((limited_size / 5))" /dev/urandom >"$work/www/l$i.bin"; done
declare -A md5
for f in "$work"/www/*.bin; do md5[$(basename "$f")]=$(md5sum "$f" | cut -d' ' -f1); done

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

"$bin/tools/test_server/launcher_test_server" --root "$work/www" >"$work/server.out" &
server_pid=$!
for _ in $(seq 1 600); do
  grep -q '^port ' "$work/server.out" 2>/dev/null && break
  sleep 0.1
done
test_port=$(awk '/^port /{print $2}' "$work/server.out")
[[ -n "$test_port" ]] || { echo "test server did not start" >&2; exit 1; }

nginx_port=$(free_port)
limited_port=$(free_port)
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events {}
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
  }
  server {
    listen 127.0.0.1:$limited_port;
    root $work/www;
    limit_rate $limit_rate;
  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
for _ in $(seq 1 100); do
  curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$nginx_port/f1.bin" && break
  sleep 0.1
done

# once NAME COMMAND...: times one run; appends its wall and CPU seconds
# (user + system) to walls_NAME and cpus_NAME.
once() {
  local name=$1; shift
  local t wall user sys
  rm -rf "$work/out" && mkdir -p "$work/out"
  t=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>"$work/$name.err"; } 2>&1 ) || {
    echo "$name failed:" >&2; cat "$work/$name.err" >&2; exit 1; }
  read -r wall user sys <<<"$t"
  eval "walls_$name+=($wall)"
  eval "cpus_$name+=($(echo "$user + $sys" | bc -l))"
}

# stat_of KIND VALUES...: the minimum or the median of the values.
stat_of() {
  local kind=$1; shift
  local sorted
  mapfile -t sorted < <(printf '%s\n' "$@" | sort -g)
  if [[ $kind == min ]]; then
    echo "${sorted[0]}"
  else
    local n=${#sorted[@]}
    if ((n % 2)); then echo "${sorted[n / 2]}"; else echo "(${sorted[n / 2 - 1]} + ${sorted[n / 2]}) / 2" | bc -l; fi
  fi
}

# curl then md5sum: writes the expected digests, fetches, checks.
curl_then_md5sum() {
  local base=$1; shift
  local args=() sums="$work/out/sums"
  for f in "$@"; do
    args+=(-o "$work/out/$f" "$base$f")
    echo "${md5[$f]}  $work/out/$f" >>"$sums"
  done
  curl -sS --parallel --parallel-max 5 "${args[@]}" && md5sum -c --quiet "$sums"
}

aria2_checked() {
  local base=$1; shift
  local list="$work/out/aria2.list"
  for f in "$@"; do
    printf '%s\n  out=%s\n  checksum=md5=%s\n' "$base$f" "$f" "${md5[$f]}" >>"$list"
  done
  aria2c -q -x5 -s5 -j5 --file-allocation=none --allow-overwrite=true -d "$work/out" -i "$list"
}

contenders=(manager tick curl curlmd5 aria2)
declare -A label=([manager]="download manager" [tick]="manager, 2 ms tick" [curl]="curl"
                  [curlmd5]="curl, then md5sum" [aria2]="aria2c -x5 -s5")

# bench SERVER BASE FILE...
bench() {
  local server=$1 base=$2; shift 2
  local files=("$@") driver_args=() curl_args=() bytes=0 f c r
  for f in "${files[@]}"; do
    local n
    n=$(stat -c %s "$work/www/$f")
    bytes=$((bytes + n))
    driver_args+=("$f" "$work/out/$f" "${md5[$f]}" "$n")
    curl_args+=(-o "$work/out/$f" "$base$f")
  done
  for c in "${contenders[@]}"; do eval "walls_$c=(); cpus_$c=()"; done
  local read_back=() records=() peaks=()
  for ((r = 0; r < rounds; r++)); do
    # Each round starts with another contender.
    for ((i = 0; i < ${#contenders[@]}; i++)); do
      c=${contenders[(i + r) % ${#contenders[@]}]}
      case $c in
        manager)
          once manager /usr/bin/time -f %M -o "$work/manager.rss" \
            "$bin/bench/services/services_fetch_driver" "$base" "${driver_args[@]}"
          peaks+=("$(tail -n 1 "$work/manager.rss")")
          read_back+=("$(sed -n 's/.*, \([0-9]*\) read back for the hash.*/\1/p' "$work/manager.err")")
          records+=("$(sed -n 's/.*, \([0-9]*\) resume records written.*/\1/p' "$work/manager.err")") ;;
        tick) once tick "$bin/bench/services/services_fetch_driver" --tick "$base" "${driver_args[@]}" ;;
        curl) once curl curl -sS --parallel --parallel-max 5 "${curl_args[@]}" ;;
        curlmd5) once curlmd5 curl_then_md5sum "$base" "${files[@]}" ;;
        aria2) once aria2 aria2_checked "$base" "${files[@]}" ;;
      esac
    done
  done
  local mib
  mib=$(echo "$bytes / 1048576" | bc -l)
  echo "$server: ${#files[@]} file(s), $(printf '%.0f' "$mib") MiB in all, $rounds interleaved rounds, load $(cut -d' ' -f1 /proc/loadavg)"
  printf '  %-20s %10s %10s %10s %12s\n' "" "min s" "median s" "MiB/s med" "CPU s med"
  declare -A wmin wmed cmed
  for c in "${contenders[@]}"; do
    local walls cpus
    eval "walls=(\"\${walls_$c[@]}\"); cpus=(\"\${cpus_$c[@]}\")"
    wmin[$c]=$(stat_of min "${walls[@]}")
    wmed[$c]=$(stat_of median "${walls[@]}")
    cmed[$c]=$(stat_of median "${cpus[@]}")
    printf '  %-20s %10.2f %10.2f %10.1f %12.2f\n' "${label[$c]}" "${wmin[$c]}" "${wmed[$c]}" \
      "$(echo "$mib / ${wmed[$c]}" | bc -l)" "${cmed[$c]}"
  done
  local mibs counts
  mibs=$(for b in "${read_back[@]}"; do printf '%.0f ' "$(echo "${b:-0} / 1048576" | bc -l)"; done)
  counts=$(printf '%s ' "${records[@]}")
  printf '    (per round, the manager read %s MiB back from the disk for its hash and wrote %s resume records)\n' \
    "${mibs% }" "${counts% }"
  printf '  manager peak resident memory: %.1f MiB (largest round)\n' \
    "$(echo "$(printf '%s\n' "${peaks[@]}" | sort -n | tail -n 1) / 1024" | bc -l)"
  echo "  time ratio, peer / manager (above 1: the manager is faster), min and median:"
  for c in tick curl curlmd5 aria2; do
    printf '    vs %-18s %6.2f %6.2f\n' "${label[$c]}" "$(echo "${wmin[$c]} / ${wmin[manager]}" | bc -l)" \
      "$(echo "${wmed[$c]} / ${wmed[manager]}" | bc -l)"
  done
  echo "  CPU ratio, peer / manager (above 1: the manager uses less CPU), median:"
  printf '    vs %-18s %6.2f\n' "${label[curlmd5]}" "$(echo "${cmed[curlmd5]} / ${cmed[manager]}" | bc -l)"
}

for server in "test server" nginx "nginx, limit_rate $limit_rate per connection"; do
  case $server in
    nginx) base="http://127.0.0.1:$nginx_port/" ;;
    "test server") base="http://127.0.0.1:$test_port/" ;;
    *) base="http://127.0.0.1:$limited_port/" ;;
  esac
  if [[ $server == nginx,* ]]; then
    bench "$server" "$base" lbig.bin
    bench "$server" "$base" l1.bin l2.bin l3.bin l4.bin l5.bin
  else
    bench "$server" "$base" big.bin
    bench "$server" "$base" f1.bin f2.bin f3.bin f4.bin f5.bin
  fi
done
