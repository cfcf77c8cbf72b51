#!/usr/bin/env bash
# A real game's size over loopback: nginx (sendfile on, 127.0.0.1 only) serves
# generated games over http and over https with HTTP/2, and each is fetched
# into an empty folder by
#   - the download manager (every file checked against its MD5), its
#     transfers joined to an I/O loop as in the launcher's worker,
#   - curl --parallel --parallel-max 5, then md5sum -c (the same checked result),
#   - aria2c -j5 with its MD5 check (only for games of at most ARIA2_MAX_FILES
#     files, default 20000: it takes minutes at 100,000);
# and, for the games of many files, a check of the fetched game (every file
# hashed, as a repair does) by the manager beside md5sum -c.
# The games (SETS, comma-separated, default all):
#   100k    100,000 files of 1 B to 2 KiB
#   20k     20,000 files of 1 B to 50 KiB
#   5x200m  five files of 200 MiB
#   1g      one file of 1 GiB
# The contenders' runs are interleaved, round after round (ROUNDS, default 3),
# so a change of the machine's load hits them alike; each gets its minimum and
# median wall time, its median CPU seconds, its peak resident memory and (the
# manager) its peak thread count, with the load average at the start and the
# end, then the ratios peer / manager (above 1: the manager is faster).
# PROTOCOLS (default "http https") picks the servers. CHECK_CACHES (default
# "warm") says how the checks find the game: "warm" right after it was
# written, "cold" with the page cache dropped before each check (root only),
# "warm cold" both, interleaved the same way. CHECKS_ONLY=1 fetches each game
# once with the manager and times only the checks.
#   taskset -c 2-7 bash bench/services/many_files_bench.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
sets=${SETS:-100k,20k,5x200m,1g}
rounds=${ROUNDS:-3}
protocols=${PROTOCOLS:-http https}
aria2_max=${ARIA2_MAX_FILES:-20000}

need=()
command -v curl >/dev/null || need+=(curl)
command -v aria2c >/dev/null || need+=(aria2)
command -v bc >/dev/null || need+=(bc)
command -v nginx >/dev/null || need+=(nginx)
command -v openssl >/dev/null || need+=(openssl)
if ((${#need[@]})); then
  apt-get update -qq && apt-get install -y -qq "${need[@]}" >/dev/null
fi

cmake --preset release >/dev/null
cmake --build --preset release --target services_fetch_driver services_repair_driver >/dev/null
driver=build/release/bench/services/services_fetch_driver
repair_driver=build/release/bench/services/services_repair_driver
sample=bench/services/sample_run.py

work=$(mktemp -d "${TMPDIR:-/tmp}/many_files_bench.XXXXXX")
nginx_pid=""
cleanup() {
  if [[ -n "$nginx_pid" ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/nginx" "$work/lists"
# nginx's worker runs as an unprivileged user: it must reach the content.
chmod 755 "$work" "$work/www"

# make_game NAME COUNT MAX_BYTES: COUNT files of 1 to MAX_BYTES random bytes
# in folders of a hundred, with the list of what each must be.
make_game() {
  python3 - "$work/www" "$1" "$2" "$3" "$work/lists/$1" <<'EOF'
import hashlib, os, random, sys
root, name, count, biggest, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
rng = random.Random(48)
with open(out, 'w') as lst:
    for i in range(count):
        rel = f'{name}/d{i // 100}/f{i}.bin'
        os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
        data = os.urandom(rng.randint(1, biggest))
        with open(os.path.join(root, rel), 'wb') as f:
            f.write(data)
        lst.write(f'{rel} {hashlib.md5(data).hexdigest()} {len(data)}\n')
EOF
}

# make_big NAME COUNT BYTES: COUNT files of BYTES random bytes.
make_big() {
  mkdir -p "$work/www/$1"
  : >"$work/lists/$1"
  for ((i = 1; i <= $2; i++)); do
    head -c "$3" /dev/urandom >"$work/www/$1/f$i.bin"
    echo "$1/f$i.bin $(md5sum <"$work/www/$1/f$i.bin" | cut -d' ' -f1) $3" >>"$work/lists/$1"
  done
}

IFS=, read -r -a wanted <<<"$sets"
for s in "${wanted[@]}"; do
  case $s in
    100k) make_game 100k 100000 2048 ;;
    20k) make_game 20k 20000 51200 ;;
    5x200m) make_big 5x200m 5 $((200 * 1048576)) ;;
    1g) make_big 1g 1 1073741824 ;;
    *) echo "unknown set $s" >&2; exit 2 ;;
  esac
done

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
http_port=$(free_port)
https_port=$(free_port)
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" -keyout "$work/nginx/key.pem" \
  -out "$work/nginx/cert.pem" 2>/dev/null
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;  # also the requests of an HTTP/2 connection
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$http_port;
    root $work/www;
  }
  server {
    listen 127.0.0.1:$https_port ssl http2;
    ssl_certificate $work/nginx/cert.pem;
    ssl_certificate_key $work/nginx/key.pem;
    root $work/www;
  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
first=$(head -1 "$work/lists/${wanted[0]}" | cut -d' ' -f1)
for _ in $(seq 1 100); do
  curl -sf -o /dev/null "http://127.0.0.1:$http_port/$first" && break
  sleep 0.1
done

# The inputs of each contender for GAME fetched from BASE into $work/out.
write_inputs() {
  local game=$1 base=$2 list="$work/lists/$1"
  awk -v out="$work/out" '{print $1, out "/" $1, $2, $3}' "$list" >"$work/in.manager"
  awk -v out="$work/out" -v base="$base" \
    '{print "url = \"" base $1 "\""; print "output = \"" out "/" $1 "\""}' "$list" >"$work/in.curl"
  awk -v out="$work/out" '{print $2 "  " out "/" $1}' "$list" >"$work/in.sums"
  awk -v base="$base" '{print base $1; print "  out=" $1; print "  checksum=md5=" $2}' \
    "$list" >"$work/in.aria2"
}

# The contenders run as exported functions in a fresh bash each; $ca names
# the https server's certificate (empty over http).
manager_run() { "$driver" ${ca:+--ca "$ca"} "$base" --list "$work/in.manager"; }
curlmd5_run() {
  curl -sS --parallel --parallel-max 5 --create-dirs ${ca:+--cacert "$ca"} -K "$work/in.curl" &&
    md5sum -c --quiet "$work/in.sums"
}
aria2_run() {
  aria2c -q -j5 -x5 -s5 --file-allocation=none --allow-overwrite=true \
    ${ca:+--ca-certificate="$ca"} -d "$work/out" -i "$work/in.aria2"
}
# The fetched game checked again, every file hashed: the manager over files
# present at their size without their check marks (as after a repair asks
# for it), md5sum -c over the same.
unmark() {
  python3 - "$work/out" <<'EOF'
import os, sys
for folder, _, names in os.walk(sys.argv[1]):
    for n in names:
        for tag in ('user.vdl.mark', 'user.launcher.checked'):
            try:
                os.removexattr(os.path.join(folder, n), tag)
            except OSError:
                pass
EOF
}
check_run() { manager_run; }
md5check_run() { md5sum -c --quiet "$work/in.sums"; }
# The repair's walk: the fetched game digested file by file (marks removed,
# every file hashed) and compared with the game's list.
repaircheck_run() { "$repair_driver" "$work/out" "$work/lists/$game"; }
coldcheck_run() { manager_run; }
coldrepaircheck_run() { repaircheck_run; }
coldmd5check_run() { md5check_run; }

export -f manager_run curlmd5_run aria2_run check_run md5check_run repaircheck_run coldcheck_run \
  coldrepaircheck_run coldmd5check_run
label_manager="download manager"
label_curlmd5="curl --parallel 5, then md5sum -c"
label_aria2="aria2c -j5, MD5 checked"
label_check="manager, check every file"
label_md5check="md5sum -c"
label_repaircheck="repair's walk, every file hashed"
label_coldcheck="manager, check, cold cache"
label_coldrepaircheck="repair's walk, cold cache"
label_coldmd5check="md5sum -c, cold cache"

# once NAME: one timed run of the contender NAME, from an empty folder (the
# checks: over the folder the last download left, marks removed).
once() {
  local name=$1 records
  case $name in
    *check)
      [[ -d "$work/out" ]] || manager_run >/dev/null 2>&1
      unmark ;;
    *) rm -rf "$work/out" && mkdir -p "$work/out" ;;
  esac
  sync
  [[ $name != cold* ]] || echo 3 >/proc/sys/vm/drop_caches
  if ! python3 "$sample" "$work/figures.$name" bash -c "${name}_run" >/dev/null \
    2>"$work/$name.err"; then
    echo "$name failed:" >&2
    head -20 "$work/$name.err" >&2
    exit 1
  fi
  records=$(sed -n 's/.*, \([0-9]*\) resume records written.*/\1/p' "$work/$name.err")
  [[ -z "$records" ]] || echo "$records" >>"$work/records.$name"
}

# column N FILE: the values of field N, one a line.
column() { awk -v n="$1" '{print $n}' "$2"; }
stat_of() {
  local kind=$1 sorted
  mapfile -t sorted < <(sort -g)
  if [[ $kind == min ]]; then
    echo "${sorted[0]}"
  elif [[ $kind == max ]]; then
    echo "${sorted[-1]}"
  else
    local n=${#sorted[@]}
    if ((n % 2)); then echo "${sorted[n / 2]}"; else echo "(${sorted[n / 2 - 1]} + ${sorted[n / 2]}) / 2" | bc -l; fi
  fi
}

# bench PROTOCOL GAME
bench() {
  local protocol=$1 game=$2 count bytes contenders c r i
  count=$(wc -l <"$work/lists/$game")
  bytes=$(awk '{s += $3} END {print s}' "$work/lists/$game")
  if [[ $protocol == https ]]; then
    base="https://127.0.0.1:$https_port/"
    ca="$work/nginx/cert.pem"
  else
    base="http://127.0.0.1:$http_port/"
    ca=""
  fi
  export base work driver repair_driver ca game
  write_inputs "$game" "$base"
  contenders=(manager curlmd5)
  ((count > aria2_max)) || contenders+=(aria2)
  if [[ ${CHECKS_ONLY:-0} == 1 ]]; then
    contenders=()
    rm -rf "$work/out"
  fi
  rm -f "$work"/figures.* "$work"/records.*
  local load_start
  load_start=$(cut -d' ' -f1-3 /proc/loadavg)
  for ((r = 0; r < rounds; r++)); do
    for ((i = 0; i < ${#contenders[@]}; i++)); do
      once "${contenders[(i + r) % ${#contenders[@]}]}"
    done
  done
  local checks=() cache pair
  if ((count > 5)); then
    for cache in ${CHECK_CACHES:-warm}; do
      pair=(check repaircheck md5check)
      [[ $cache != cold ]] || pair=(coldcheck coldrepaircheck coldmd5check)
      checks+=("${pair[@]}")
      for ((r = 0; r < rounds; r++)); do
        for ((i = 0; i < 3; i++)); do once "${pair[(i + r) % 3]}"; done
      done
    done
  fi
  echo "$protocol, game $game: $count files, $(printf '%.0f' "$(echo "$bytes / 1048576" | bc -l)") MiB," \
    "$rounds interleaved rounds; load average at the start $load_start, at the end $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '  %-36s %8s %9s %9s %10s %8s %8s\n' "" "min s" "median s" "CPU s med" \
    "peak MiB" "threads" "records"
  declare -A wmin wmed
  for c in "${contenders[@]}" "${checks[@]}"; do
    local f="$work/figures.$c" label threads records
    eval "label=\$label_$c"
    wmin[$c]=$(column 1 "$f" | stat_of min)
    wmed[$c]=$(column 1 "$f" | stat_of median)
    threads="-"
    records="-"
    if [[ $c == manager || $c == check || $c == coldcheck ]]; then
      threads=$(column 4 "$f" | stat_of max)
      [[ ! -s "$work/records.$c" ]] || records=$(stat_of max <"$work/records.$c")
    fi
    printf '  %-36s %8.2f %9.2f %9.2f %10.1f %8s %8s\n' "$label" "${wmin[$c]}" "${wmed[$c]}" \
      "$(column 2 "$f" | stat_of median)" "$(column 3 "$f" | stat_of max)" "$threads" "$records"
  done
  echo "  time ratio, peer / manager (above 1: the manager is faster), min and median:"
  for c in "${contenders[@]:1:${#contenders[@]}}"; do
    eval "label=\$label_$c"
    printf '    vs %-34s %6.2f %6.2f\n' "$label" "$(echo "${wmin[$c]} / ${wmin[manager]}" | bc -l)" \
      "$(echo "${wmed[$c]} / ${wmed[manager]}" | bc -l)"
  done
  for c in "${checks[@]}"; do
    [[ $c == *md5check ]] && continue
    local peer=md5check
    [[ $c != cold* ]] || peer=coldmd5check
    eval "label=\$label_$c"
    printf '    md5sum -c / %-27s %6.2f %6.2f\n' "$label" \
      "$(echo "${wmin[$peer]} / ${wmin[$c]}" | bc -l)" \
      "$(echo "${wmed[$peer]} / ${wmed[$c]}" | bc -l)"
  done
}

for protocol in $protocols; do
  for s in "${wanted[@]}"; do bench "$protocol" "$s"; done
done
