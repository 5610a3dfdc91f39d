#!/usr/bin/env bash
# What an idle KORVATUN window costs, beside the least an SDL2 window can cost: a minimal SDL2
# program (bench/desktop/minimal_sdl.c, built here) that opens a 640 x 480 window without OpenGL and
# blocks in SDL_WaitEvent. All run on an X server of the script's own (Xvfb). KORVATUN runs three
# ways: with no MIDI output; playing to a file that is there (/dev/null); and waiting for an output
# that is not there (a setting that names no port, with no JACK server of that name), which looks
# for one once a second.
#
# Figures: CPU time used over 10 s of idling (as a share of one core), of the program and of the
# processes it started (its JACK client), peak resident memory (VmHWM) and private memory
# (Private_Clean + Private_Dirty) of the program after it.
#
#   bench/desktop/idle.sh            # from the project's root, after the README's install step
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb xdotool cc pkg-config; do
  command -v "$tool" >/dev/null || { echo "idle.sh: $tool is missing (scripts/install-deps --tests installs it)" >&2; exit 1; }
done

cmake --build --preset default --target korvatun >/dev/null
korvatun="$root/build/korvatun"
cc -O2 -o "$work/minimal_sdl" "$root/bench/desktop/minimal_sdl.c" $(pkg-config --cflags --libs sdl2)

# An X server of our own; it writes its display number when it is ready.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
read -r -t 10 number <"$work/display" || { echo "idle.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"

# cpu_ns PID: the CPU nanoseconds of a process and of the processes it started.
# shellcheck source=bench/desktop/process_tree.sh
source "$root/bench/desktop/process_tree.sh"

# measure TITLE COMMAND...: prints "cpu_percent_of_a_core peak_rss_kib private_kib".
measure() {
  local title=$1
  shift
  "$@" >/dev/null 2>&1 &
  local pid=$!
  xdotool search --sync --onlyvisible --name "$title" >/dev/null
  sleep 2
  local before after
  before=$(cpu_ns "$pid")
  sleep 10
  after=$(cpu_ns "$pid")
  local rss private
  rss=$(awk '/^VmHWM:/ {print $2}' /proc/"$pid"/status)
  private=$(awk '/^Private_(Clean|Dirty):/ {sum += $2} END {print sum}' /proc/"$pid"/smaps_rollup)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$(awk -v ns=$((after - before)) 'BEGIN {printf "%.4f", ns / 1e9 / 10 * 100}') $rss $private"
}

read -r fcpu frss fpriv <<<"$(measure '^minimal$' "$work/minimal_sdl")"
read -r ocpu orss opriv <<<"$(KORVATUN_MIDI=none KORVATUN_SCALE=1 measure '^KORVATUN$' "$korvatun")"
read -r dcpu drss dpriv <<<"$(KORVATUN_MIDI=file:/dev/null KORVATUN_SCALE=1 measure '^KORVATUN - ' "$korvatun")"
read -r wcpu wrss wpriv <<<"$(JACK_DEFAULT_SERVER="korvatun-idle-$$" KORVATUN_MIDI="no-such-port-$$" \
  KORVATUN_SCALE=1 measure '^KORVATUN - waiting' "$korvatun")"

echo "Idle for 10 s after start-up, on Xvfb; $(uname -srm), $(nproc) cores"
row() { awk -v n="$1" -v c="$2" -v r="$3" -v p="$4" 'BEGIN {printf "%-22s %16.3f %14.1f %14.1f\n", n, c, r / 1024, p / 1024}'; }
printf '%-22s %16s %14s %14s\n' program "CPU (% of core)" "peak RSS (MB)" "private (MB)"
row "minimal SDL2 window" "$fcpu" "$frss" "$fpriv"
row "KORVATUN" "$ocpu" "$orss" "$opriv"
row "  playing to a file" "$dcpu" "$drss" "$dpriv"
row "  waiting for output" "$wcpu" "$wrss" "$wpriv"
awk -v fc="$fcpu" -v oc="$ocpu" -v fr="$frss" -v or="$orss" -v fp="$fpriv" -v op="$opriv" 'BEGIN {
  printf "KORVATUN against the floor: CPU %+.3f %% of a core (aim: within 0.1), peak RSS %.2f x, private %.2f x (aim: within 1.3 x)\n",
    oc - fc, or / fr, op / fp
}'
awk -v oc="$ocpu" -v dc="$dcpu" -v wc="$wcpu" 'BEGIN {
  printf "KORVATUN with a MIDI output, CPU beside none: playing to a file %+.3f, waiting for one %+.3f %% of a core (aim: within 0.1)\n",
    dc - oc, wc - oc
}'
