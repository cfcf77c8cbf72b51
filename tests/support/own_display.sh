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

work=$(mktemp -d "${TMPDIR:-/tmp}/own_display.XXXXXX")
server=
cleanup() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server writes its display number into the pipe once it accepts
# clients; the read ends at that line, or empty-handed when the server dies.
# No test draws with OpenGL (the launcher presents images, the browser engine
# renders without a GPU): without GLX the server does not load Mesa and its
# compiler at every start, about half of the server's start-up work.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -extension GLX 3>"$work/display" 2>"$work/server.log" &
server=$!
if ! read -r number <"$work/display" || [[ -z $number ]]; then
  echo "own_display: the X server did not start" >&2
  cat "$work/server.log" >&2
  exit 1
fi

DISPLAY=:$number "$@"
