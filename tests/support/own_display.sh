#!/usr/bin/env bash
# Runs a test program on a virtual X server of its own, so that tests which
# show windows, move the pointer or hold the keyboard focus run side by side
# without meeting each other's windows. The server picks a free display
# number itself (-displayfd), which holds when many start at once; it ends
# with the program.
#   own_display.sh <program> [arguments...]
set -uo pipefail

# Listing a program's tests shows no window: no server for that.
for argument in "$@"; do
  if [[ $argument == --gtest_list_tests ]]; then exec "$@"; fi
done

# The server's messages are kept for the case where it does not start. The
# script makes no temporary folder or pipe of its own: a test run starts a
# server for every test that shows a window, and each program started costs.
log="${TMPDIR:-/tmp}/own_display.$$.log"
server=
cleanup() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -f "$log"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server writes its display number to its standard output, a pipe read
# here, once it accepts clients; the read ends at that line, or empty-handed
# when the server dies.
# No test draws with OpenGL (the launcher presents images, the browser engine
# renders without a GPU): without GLX the server does not load Mesa and its
# compiler at every start, about half of the server's start-up work.
exec {from_server}< <(exec Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -extension GLX 2>"$log")
server=$!
number=
read -r -u "$from_server" number
exec {from_server}<&-
if [[ -z $number ]]; then
  echo "own_display: the X server did not start" >&2
  cat "$log" >&2
  exit 1
fi

DISPLAY=:$number "$@"
