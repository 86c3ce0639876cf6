#!/usr/bin/env bash
# Runs the built cdu in a real terminal (tmux, 80 x 25) against rxsim on a
# pseudo-terminal, and checks what the screen shows: the simulated position
# in the top window and the menu items of the unit.
# Usage: cdu_in_tmux.sh BUILD_DIR
# Every wait is generous: a loaded machine may take seconds to start both
# programs, and the checks stop as soon as the screen shows what they need.
set -uo pipefail
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
sock="cdu-tmux-$$"
fail() { echo "FAIL: $*"; echo "--- screen:"; tmux -L "$sock" capture-pane -p -t cdu 2>/dev/null; cleanup; exit 1; }
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null
  [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null
  rm -rf "$work"
}
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

"$bin/rxsim" --product=2612 >"$work/rxsim.out" 2>&1 &
sim=$!
dev=""
for _ in $(seq 50); do
  dev=$(sed -n 's/^rxsim: .* on \(\/dev\/.*\)$/\1/p' "$work/rxsim.out")
  [ -n "$dev" ] && break
  sleep 0.1
done
[ -n "$dev" ] || fail "rxsim did not say where it listens: $(cat "$work/rxsim.out")"

tmux -L "$sock" -f /dev/null new-session -d -s cdu -x 80 -y 25 \
  "env TERM=xterm-256color LANG=C.UTF-8 $bin/cdu --settings=$work/CDU.DEF --com1=$dev --com2=sim:2612; echo \$? >$work/status"
tmux -L "$sock" set-option -t cdu remain-on-exit on >/dev/null
screen() { tmux -L "$sock" capture-pane -p -t cdu; }
waitfor() {   # waitfor TEXT SECONDS
  for _ in $(seq $(( $2 * 10 ))); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# A first run opens the PC setup screen: leave it as it is.
if waitfor "PC Setup" 20 && ! screen | grep -qF "CONTROL"; then
  tmux -L "$sock" send-keys -t cdu Escape
fi
waitfor "CONTROL" 30 || fail "the main menu did not appear"
waitfor "Navigation Control" 5 || fail "the menu lacks Navigation Control"
# The simulated unit sits near 59 degrees 54 minutes north, 10 degrees 42 minutes east.
for _ in $(seq 300); do
  top=$(screen | head -5)
  echo "$top" | grep -q "59" && echo "$top" | grep -q "10" && break
  sleep 0.1
done
echo "$top" | grep -q "Lat" || fail "no latitude label in the top window"
echo "$top" | grep -q "59" || fail "the top window does not show the simulated latitude"
echo "$top" | grep -q "Disconnect" && fail "the unit still shows as disconnected"

# Ctrl-C anywhere ends the program in order: exit status 0, settings saved.
tmux -L "$sock" send-keys -t cdu C-c
dead=""
for _ in $(seq 200); do
  dead=$(tmux -L "$sock" display -p -t cdu '#{pane_dead}')
  [ "${dead%% *}" = "1" ] && break
  sleep 0.1
done
[ "${dead%% *}" = "1" ] && [ "$(cat "$work/status" 2>/dev/null)" = "0" ] ||
  fail "Ctrl-C did not end the program in order (exit status $(cat "$work/status" 2>/dev/null))"
[ "$(stat -c %s "$work/CDU.DEF" 2>/dev/null)" = "636" ] || fail "no 636-byte settings file after the exit"
cleanup
echo "1 passed, 0 failed"
exit 0
