#!/usr/bin/env bash
# The whole KORVATUN program beside its floors and its peers, each started five times on an X
# server (Xvfb, no window manager) and a JACK server (dummy driver, 48 kHz, 64 frames, realtime
# where the system allows it) of the script's own:
#
#   - the floor: a minimal SDL2 program (bench/desktop/minimal_sdl.c, built here) that opens a 640 x 480
#     window without OpenGL, clears it and blocks in SDL_WaitEvent;
#   - the floor for click to byte: the same window writing one byte to a FIFO on each button
#     release (bench/desktop/minimal_fifo.c, built here), the least the FIFO route can take;
#   - KORVATUN (build/korvatun, built first if it is not there), at scale 1, playing to the
#     script's JACK MIDI input; playing raw bytes to a FIFO (file:), the route a USB-MIDI cable's
#     raw device takes; and, for reference, with no MIDI output, which tells what the output costs;
#   - jack-keyboard and VMPK, Debian's builds with their default settings, when they are installed
#     (sudo apt-get install vmpk jack-keyboard); without them their rows say so.
#
# Figures, as median (min-max) of the five starts, with the ratio to the floor's median:
#   start-up   exec to the MapNotify of the program's first top-level window that stays mapped
#              (bench/desktop/map_watch.c, built here);
#   memory     peak resident (VmHWM) and private (Private_Clean + Private_Dirty), 3 s after the map;
#              a library's pages count as private while no other process on the machine maps it;
#   idle CPU   CPU time of all threads over the next 10 s, as a share of one core;
# memory and CPU are of the program and the processes it started (KORVATUN's JACK client runs in
# a process of its own), added up;
#   click      for programs that send MIDI: 20 clicks sent through XTest on a control that sends a
#              Program Change, each timed to the message's arrival (bench/desktop/click_latency.c, built
#              here); a start's figure is its clicks' median. Over JACK, the server's xruns while
#              clicking are counted, and a click unanswered across an xrun is told apart: the cycle
#              that would have carried its message was lost, not the program's answer.
# Then the aims for KORVATUN: start-up and memory within 1.3x the floor, idle CPU within 0.1 % of
# a core of it, click to MIDI at most half the fastest peer's; and playing to a FIFO, at most half
# VMPK's, whose network MIDI waits for no period either, with its ratio to the floor for click to
# byte.
#
# VMPK as Debian builds it has no JACK output; it plays to network MIDI (UDP multicast), which it
# and the helper share inside a network namespace of their own with only a loopback device, so
# that nothing it sends can leave the machine. The peers' click points are their windows' default
# layouts on Debian 12; a click that gets no answer is counted and shown.
#
#   bench/desktop/desktop.sh         # from anywhere, after the README's install step; about 8 minutes
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=5
clicks=20
after_report_s=2.5
idle_s=10
# VMPK's network MIDI listens on 21928 itself; its output goes to the next port, for the helper alone.
vmpk_group=225.0.0.37:21929

work=$(mktemp -d)
started=()
# The programs under test, as "pid start-time" (started by map_watch, so not the script's children).
tested=()

fail() {
  echo "desktop.sh: $*" >&2
  exit 1
}

forget() {
  local kept=() pid
  for pid in "${started[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  started=("${kept[@]}")
}

# Ends a process the script started: SIGTERM, then SIGKILL if it is still there after 5 s.
end_process() {
  local pid=$1 i
  forget "$pid"
  kill "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The start time of a process (in clock ticks since boot), which tells it from a later one that
# was given the same process id.
start_time() {
  awk '{sub(/^.*\) /, ""); print $20}' /proc/"$1"/stat 2>/dev/null || true
}

cleanup() {
  local i pid since
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do end_process "${started[i]}"; done
  for i in "${tested[@]}"; do
    read -r pid since <<<"$i"
    [ "$(start_time "$pid")" = "$since" ] && { kill -KILL "$pid" 2>/dev/null || true; }
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# await FILE PATTERN SECONDS: until a line of FILE matches PATTERN (a readiness check, not a figure).
await() {
  local i
  for ((i = 0; i < $3 * 20; i++)); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

for tool in Xvfb jackd jack_lsp cc pkg-config; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps --tests installs it)"
done
pkg-config --exists sdl2 x11 xtst jack || fail "SDL2, X11, XTest or JACK headers are missing (scripts/install-deps --tests installs them)"

korvatun="$root/build/korvatun"
if [ ! -x "$korvatun" ]; then
  echo "building KORVATUN..." >&2
  (cd "$root" && { [ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null; } &&
    cmake --build --preset default --target korvatun >/dev/null) || fail "KORVATUN did not build"
fi
read -r -a sdl_flags <<<"$(pkg-config --cflags --libs sdl2)"
read -r -a x_flags <<<"$(pkg-config --cflags --libs x11)"
read -r -a click_flags <<<"$(pkg-config --cflags --libs x11 xtst jack)"
cc -O2 -o "$work/minimal_sdl" "$root/bench/desktop/minimal_sdl.c" "${sdl_flags[@]}"
cc -O2 -o "$work/minimal_fifo" "$root/bench/desktop/minimal_fifo.c" "${sdl_flags[@]}"
cc -O2 -std=c11 -Wall -o "$work/map_watch" "$root/bench/desktop/map_watch.c" "${x_flags[@]}"
cc -O2 -std=c11 -Wall -o "$work/click_latency" "$root/bench/desktop/click_latency.c" "${click_flags[@]}" -lpthread

# floor-fifo is the floor for click to byte; korvatun-fifo plays to a FIFO the click helper reads;
# korvatun-quiet has no MIDI output, for reference: what the output costs.
ours=(floor floor-fifo korvatun korvatun-fifo korvatun-quiet)
programs=("${ours[@]}")
skipped=()
for peer in jack-keyboard vmpk; do
  if command -v "$peer" >/dev/null; then
    programs+=("$peer")
  else
    skipped+=("$peer")
  fi
done
# VMPK's network MIDI stays inside a network namespace of its own; without one it is not run.
vmpk_namespace=ok
if [[ " ${programs[*]} " == *" vmpk "* ]]; then
  if ! command -v unshare >/dev/null || ! command -v nsenter >/dev/null || ! command -v ip >/dev/null ||
    ! unshare -rn sh -c 'ip link set lo up && ip link set lo multicast on' 2>/dev/null; then
    vmpk_namespace="no private network namespace could be made (unshare -rn, nsenter and ip are needed)"
    programs=("${ours[@]}")
    [[ " ${skipped[*]} " == *" jack-keyboard "* ]] || programs+=(jack-keyboard)
  fi
fi
for peer in "${skipped[@]}"; do
  echo "desktop.sh: $peer is not installed, so it is left out (sudo apt-get install vmpk jack-keyboard)" >&2
done

# The programs see no desktop: no session bus, no Wayland, nothing from the user's settings.
unset WAYLAND_DISPLAY SESSION_MANAGER KORVATUN_DISPLAY KORVATUN_FULLSCREEN KORVATUN_SCRIPT KORVATUN_TRACE
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
export QT_QPA_PLATFORM=xcb GDK_BACKEND=x11 SDL_VIDEODRIVER=x11 NO_AT_BRIDGE=1
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# An X server of our own; it writes its display number when it is ready.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
started+=($!)
read -r -t 10 number <"$work/display" || fail "Xvfb did not start"
export DISPLAY=":$number"

# A JACK server of our own, as the tests start theirs; no client may start another. Its name is
# fixed: JACK keeps a registry of servers in shared memory, and a killed server's place there is
# given back only to a server of the same name.
export JACK_DEFAULT_SERVER=korvatun-bench JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
[ "$(jack_wait -s "$JACK_DEFAULT_SERVER" -c 2>/dev/null)" != running ] ||
  fail "a JACK server named $JACK_DEFAULT_SERVER is running already (another desktop.sh?)"
# Realtime, as a user's JACK runs: without it a client the scheduler runs late misses its cycle,
# an xrun, and the MIDI of that cycle is lost. jackd runs its cycle in SCHED_FIFO at priority 10,
# its clients' process threads below it.
rt_priority=10
if chrt -f "$rt_priority" true 2>/dev/null; then
  jack_mode=(-R -P "$rt_priority")
  realtime="realtime (-R, SCHED_FIFO priority $rt_priority)"
else
  jack_mode=(--no-realtime)
  realtime="not realtime: this system gives this user no SCHED_FIFO (ulimit -r: $(ulimit -r))"
  echo "desktop.sh: jackd runs without realtime scheduling, which this system does not allow; late clients lose cycles (xruns)" >&2
fi
jackd "${jack_mode[@]}" -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
started+=("$jackd_pid")
for ((i = 0; i < 100; i++)); do
  jack_lsp >/dev/null 2>&1 && break
  kill -0 "$jackd_pid" 2>/dev/null || fail "jackd ended at once: $(cat "$work/jackd.log")"
  sleep 0.1
done
jack_lsp >/dev/null 2>&1 || fail "jackd did not answer within 10 s"
if grep -q 'Cannot use real-time scheduling' "$work/jackd.log"; then
  realtime="not realtime: jackd could not get it ($(grep -m1 'Cannot use real-time scheduling' "$work/jackd.log"))"
  echo "desktop.sh: jackd runs without realtime scheduling: $(grep -m1 'Cannot use real-time scheduling' "$work/jackd.log")" >&2
fi

# process_tree, cpu_ns and tree_kib: a program's figures, with the processes it started.
# shellcheck source=bench/desktop/process_tree.sh
source "$root/bench/desktop/process_tree.sh"

# A fresh home for each program, kept over its five starts, so that no one's settings count.
use_home() {
  export HOME="$work/$1/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
}

# VMPK's settings: network MIDI out on the loopback device, no MIDI in.
vmpk_settings() {
  mkdir -p "$XDG_CONFIG_HOME/vmpk.sourceforge.net"
  cat >"$XDG_CONFIG_HOME/vmpk.sourceforge.net/VMPK.conf" <<EOF
[Connections]
InEnabled=false
OutputDriver=Network
OutPort=${vmpk_group#*:}
ThruEnabled=false

[Network]
interface=lo
EOF
}

# Where each program is clicked (in its window's pixels) and how the message comes back. A click
# written ~X,Y prepares the next one and is not timed.
#   KORVATUN: the channel key first, then two timbre buttons in turn, "AcPiano1" and "AcPiano2";
#     its buttons act when the mouse button is released.
#   jack-keyboard: the Prog spin button's up and down arrows in turn; they act on the press.
#   VMPK: the Program list opens on one click and the next picks "Bright Acoustic Piano" or
#     "Acoustic Grand Piano" in turn, acting on the release.
helper_arguments() {
  case $1 in
    korvatun) echo "--first 280,20 40,75 120,75" ;;
    floor-fifo) echo "--fifo $work/floor.fifo 320,240" ;;
    korvatun-fifo) echo "--fifo $work/midi.fifo --first 280,20 40,75 120,75" ;;
    jack-keyboard) echo "--acts-on press --connect-from jack-keyboard:midi_out 362,33 362,44" ;;
    vmpk) echo "--udp $vmpk_group ~892,42 870,79 ~892,42 870,62" ;;
  esac
}
declare -A title how
title[floor]="minimal SDL2 window (floor)"
title[floor-fifo]="minimal SDL2 window writing a byte to a FIFO (floor for click to byte)"
title[korvatun]="KORVATUN"
title[korvatun-fifo]="KORVATUN playing to a FIFO (KORVATUN_MIDI=file:)"
title[korvatun-quiet]="KORVATUN with no MIDI output (KORVATUN_MIDI=none), for reference"
title[jack-keyboard]="jack-keyboard $(dpkg-query -W -f='${Version}' jack-keyboard 2>/dev/null || true)"
title[vmpk]="VMPK $(dpkg-query -W -f='${Version}' vmpk 2>/dev/null || true)"
how[floor-fifo]="one byte on each button release, raw to a FIFO"
how[korvatun]="Program Change from a timbre button, JACK"
how[korvatun-fifo]="Program Change from a timbre button, raw bytes to a FIFO (a USB-MIDI cable's route)"
how[jack-keyboard]="Program Change from the Prog spin button, JACK"
how[vmpk]="Program Change from the Program list, network MIDI (UDP multicast; no JACK output)"

# run KEY DIR: one start of KEY; appends "start_ms rss_kib private_kib cpu_percent click_us missed
# missed_in_xrun xruns" to $work/KEY.figures (click_us is "-" when there is no figure, the last two
# when the clicks' answers do not come over JACK).
run() {
  local key=$1 dir=$2 helper="" port="" watcher pid
  mkdir -p "$dir"
  local -a helper_args
  read -r -a helper_args <<<"$(helper_arguments "$key")"
  if [ ${#helper_args[@]} -gt 0 ]; then
    local -a helper_command=("$work/click_latency" --wait-signal --count "$clicks" "${helper_args[@]}")
    if [ "$key" = vmpk ]; then
      unshare -rn sh -c 'ip link set lo up && ip link set lo multicast on && exec "$@"' sh \
        "${helper_command[@]}" >"$dir/click" 2>"$dir/click.log" &
    else
      "${helper_command[@]}" >"$dir/click" 2>"$dir/click.log" &
    fi
    helper=$!
    started+=("$helper")
    await "$dir/click" '^listening ' 10 || fail "the click helper did not start: $(cat "$dir/click.log")"
    port=$(awk '/^listening /{print $NF; exit}' "$dir/click")
  fi

  case $key in
    floor) "$work/map_watch" "$dir/start" "$work/minimal_sdl" >"$dir/output" 2>&1 & ;;
    floor-fifo) "$work/map_watch" "$dir/start" "$work/minimal_fifo" "$port" >"$dir/output" 2>&1 & ;;
    korvatun)
      KORVATUN_SCALE=1 KORVATUN_MIDI="jack:$port" "$work/map_watch" "$dir/start" "$korvatun" \
        >"$dir/output" 2>&1 &
      ;;
    korvatun-fifo)
      KORVATUN_SCALE=1 KORVATUN_MIDI="file:$port" "$work/map_watch" "$dir/start" "$korvatun" \
        >"$dir/output" 2>&1 &
      ;;
    korvatun-quiet)
      KORVATUN_SCALE=1 KORVATUN_MIDI=none "$work/map_watch" "$dir/start" "$korvatun" >"$dir/output" 2>&1 &
      ;;
    jack-keyboard) "$work/map_watch" "$dir/start" jack-keyboard >"$dir/output" 2>&1 & ;;
    vmpk)
      vmpk_settings
      nsenter -t "$helper" -U -n --preserve-credentials "$work/map_watch" "$dir/start" vmpk \
        >"$dir/output" 2>&1 &
      ;;
  esac
  watcher=$!
  started+=("$watcher")
  await "$dir/start" '^\(mapped_ms\|unmapped_timeout\|exited_unmapped\)' 40 ||
    fail "${title[$key]}: no word from map_watch"
  grep -q '^mapped_ms' "$dir/start" ||
    fail "${title[$key]}: no window was mapped ($(tail -1 "$dir/start")); it said: $(tail -5 "$dir/output")"
  pid=$(awk '/^pid /{print $2}' "$dir/start")
  tested+=("$pid $(start_time "$pid")")
  local mapped_ms rss private before after
  mapped_ms=$(awk '/^mapped_ms /{print $2}' "$dir/start")

  # map_watch reports a window once it has stayed mapped for 0.5 s: memory is read 3 s after the map.
  sleep "$after_report_s"
  rss=$(tree_kib "$pid" status '^VmHWM:')
  private=$(tree_kib "$pid" smaps_rollup '^Private_(Clean|Dirty):')
  before=$(cpu_ns "$pid")
  sleep "$idle_s"
  after=$(cpu_ns "$pid")

  local click_us=- missed=0 missed_in_xrun=- xruns=-
  if [ -n "$helper" ]; then
    kill -USR1 "$helper"
    wait "$helper" || true
    forget "$helper"
    click_us=$(awk '/^median_us /{print $2}' "$dir/click")
    missed=$(awk '/^missed /{print $2}' "$dir/click")
    [ -n "$click_us" ] || click_us=-
    [ -n "$missed" ] || missed=$clicks
    missed_in_xrun=$(awk '/^missed_in_xrun /{print $2}' "$dir/click")
    xruns=$(awk '/^xruns /{print $2}' "$dir/click")
    [ -n "$missed_in_xrun" ] || missed_in_xrun=-
    [ -n "$xruns" ] || xruns=-
    [ "$missed" -eq 0 ] || sed "s/^/${title[$key]}, start ${dir##*/}: /" "$dir/click.log" >&2
  fi

  # map_watch passes SIGTERM on to the program; a program still there after it is killed.
  local since
  since=$(start_time "$pid")
  end_process "$watcher"
  [ -n "$since" ] && [ "$(start_time "$pid")" = "$since" ] && { kill -KILL "$pid" 2>/dev/null || true; }
  echo "$mapped_ms $rss $private $(awk -v ns=$((after - before)) -v s="$idle_s" 'BEGIN {printf "%.4f", ns / 1e9 / s * 100}') $click_us $missed $missed_in_xrun $xruns" \
    >>"$work/$key.figures"
}

for key in "${programs[@]}"; do
  use_home "$key"
  for ((n = 1; n <= runs; n++)); do
    echo "${title[$key]}: start $n of $runs" >&2
    run "$key" "$work/$key/$n"
  done
done

# stats KEY COLUMN [SCALE]: "median min max" of a column over KEY's starts ("-" entries left out),
# each divided by SCALE.
stats() {
  awk -v c="$2" -v s="${3:-1}" '$c != "-" {print $c / s}' "$work/$1.figures" | sort -g |
    awk '{v[NR] = $1} END {
      if (NR == 0) { print "- - -"; exit }
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      print m, v[1], v[NR]
    }'
}

# cell FORMAT MEDIAN MIN MAX [FLOOR_MEDIAN]: "m (min-max)" and the ratio to the floor.
cell() {
  awk -v f="$1" -v m="$2" -v lo="$3" -v hi="$4" -v floor="${5:-}" 'BEGIN {
    if (m == "-") { printf "-"; exit }
    printf f " (" f "-" f ")", m, lo, hi
    if (floor != "" && floor + 0 > 0) printf " %.2fx", m / floor
  }'
}

declare -A median row unanswered in_xrun xruns
for key in "${programs[@]}"; do
  read -r "median[$key,start]" lo_start hi_start <<<"$(stats "$key" 1)"
  read -r "median[$key,rss]" lo_rss hi_rss <<<"$(stats "$key" 2 1024)"
  read -r "median[$key,private]" lo_private hi_private <<<"$(stats "$key" 3 1024)"
  read -r "median[$key,cpu]" lo_cpu hi_cpu <<<"$(stats "$key" 4)"
  read -r "median[$key,click]" lo_click hi_click <<<"$(stats "$key" 5 1000)"
  row[$key]="| ${title[$key]} | $(cell %.1f "${median[$key,start]}" "$lo_start" "$hi_start" "${median[floor,start]:-}")"
  row[$key]+=" | $(cell %.1f "${median[$key,rss]}" "$lo_rss" "$hi_rss" "${median[floor,rss]:-}")"
  row[$key]+=" | $(cell %.1f "${median[$key,private]}" "$lo_private" "$hi_private" "${median[floor,private]:-}")"
  row[$key]+=" | $(cell %.3f "${median[$key,cpu]}" "$lo_cpu" "$hi_cpu" "${median[floor,cpu]:-}")"
  if [ "$key" = floor ] || [ "$key" = korvatun-quiet ]; then
    row[$key]+=" | - | no MIDI |"
  else
    read -r "unanswered[$key]" "in_xrun[$key]" "xruns[$key]" <<<"$(awk '{sum += $6} $7 != "-" {lost += $7; x += $8; jack = 1}
      END {print sum + 0, jack ? lost : "-", jack ? x : "-"}' "$work/$key.figures")"
    note=${how[$key]}
    if [ "${unanswered[$key]}" -gt 0 ]; then
      note+="; ${unanswered[$key]} of $((runs * clicks)) clicks unanswered"
      [ "${in_xrun[$key]}" = - ] || note+=", ${in_xrun[$key]} of them across a JACK xrun"
    fi
    [ "${xruns[$key]}" = - ] || note+="; ${xruns[$key]} xruns while clicking"
    # The FIFO's click is set against the floor for click to byte.
    click_floor=""
    [[ $key == *fifo ]] && click_floor=${median[floor-fifo,click]:-}
    row[$key]+=" | $(cell %.2f "${median[$key,click]}" "$lo_click" "$hi_click" "$click_floor") | $note |"
  fi
done

cpu_model=$(awk -F': *' '/^model name/ {print $2; exit}' /proc/cpuinfo)
echo
echo "Whole program beside its peers: $runs starts each, median (min-max), ratio to the floor's median."
echo "Xvfb 1600x1200x24 without a window manager; JACK dummy driver, 48000 Hz, 64 frames, $realtime."
echo "$(uname -srm); $(nproc) cores; ${cpu_model:-unknown CPU}"
echo
echo "| program | start-up to map (ms) | peak RSS (MiB) | private (MiB) | idle CPU (% of a core) | click to MIDI (ms) | click and route |"
echo "| --- | --- | --- | --- | --- | --- | --- |"
for key in "${programs[@]}"; do
  echo "${row[$key]}"
done
for peer in "${skipped[@]}"; do
  echo "| $peer | not installed (sudo apt-get install vmpk jack-keyboard) | | | | | |"
done
[ "$vmpk_namespace" = ok ] || echo "| VMPK | not run: $vmpk_namespace | | | | | |"
echo
echo "Click to MIDI: the median over the starts of each start's median of $clicks clicks; over a FIFO,"
echo "with the ratio to the floor for click to byte. JACK xruns: the server's, while the helper clicked."

# The aims, for KORVATUN against the floor and the fastest peer.
fastest=""
for key in jack-keyboard vmpk; do
  m=${median[$key,click]:-}
  if [ -z "$m" ] || [ "$m" = - ]; then continue; fi
  if [ -z "$fastest" ] || awk -v a="$m" -v b="${median[$fastest,click]}" 'BEGIN {exit !(a < b)}'; then
    fastest=$key
  fi
done
# against_floor KEY NAME: KEY's start-up, memory and idle CPU beside the aims.
against_floor() {
  awk -v name="$2" -v s="${median[$1,start]}" -v fs="${median[floor,start]}" \
    -v r="${median[$1,rss]}" -v fr="${median[floor,rss]}" \
    -v p="${median[$1,private]}" -v fp="${median[floor,private]}" \
    -v c="${median[$1,cpu]}" -v fc="${median[floor,cpu]}" 'BEGIN {
    verdict(s / fs <= 1.3, sprintf("start-up %.2fx the floor (aim: within 1.3x)", s / fs))
    verdict(r / fr <= 1.3, sprintf("peak RSS %.2fx the floor (aim: within 1.3x)", r / fr))
    verdict(p / fp <= 1.3, sprintf("private memory %.2fx the floor (aim: within 1.3x)", p / fp))
    verdict(c - fc <= 0.1, sprintf("idle CPU %+.3f %% of a core beside the floor (aim: within 0.1)", c - fc))
  }
  function verdict(met, text) { printf "%s %s: %s\n", name, text, met ? "met" : "MISSED" }'
}
echo
against_floor korvatun KORVATUN
k=${median[korvatun,click]:-}
if [ -z "$fastest" ]; then
  echo "KORVATUN click to MIDI $(awk -v k="$k" 'BEGIN {printf (k == "" || k == "-") ? "-" : "%.2f", k}') ms: no peer measured to compare with (aim: at most half the fastest peer's)"
elif [ -z "$k" ] || [ "$k" = - ]; then
  echo "KORVATUN click to MIDI: no figure (aim: at most half the fastest peer's): MISSED"
else
  awk -v k="$k" -v f="${median[$fastest,click]}" -v name="${title[$fastest]}" 'BEGIN {
    printf "KORVATUN click to MIDI %.2f ms, %.2fx the fastest peer'"'"'s (%s, %.2f ms) (aim: at most 0.5x): %s\n",
      k, k / f, name, f, k / f <= 0.5 ? "met" : "MISSED"
  }'
  for key in jack-keyboard vmpk; do
    m=${median[$key,click]:-}
    if [ -z "$m" ] || [ "$m" = - ]; then continue; fi
    awk -v k="$k" -v m="$m" -v name="${title[$key]}" -v how="${how[$key]}" 'BEGIN {
      printf "  beside %s (%s): %.2fx\n", name, how, k / m
    }'
  done
fi
# Playing to a FIFO, against VMPK's network MIDI: neither waits for a period.
f=${median[korvatun-fifo,click]:-}
v=${median[vmpk,click]:-}
if [ -z "$f" ] || [ "$f" = - ]; then
  echo "KORVATUN playing to a FIFO, click to MIDI: no figure (aim: at most half VMPK's): MISSED"
elif [ -z "$v" ] || [ "$v" = - ]; then
  awk -v f="$f" 'BEGIN {printf "KORVATUN playing to a FIFO, click to MIDI %.2f ms: VMPK not measured to compare with (aim: at most half VMPK'"'"'s)\n", f}'
else
  awk -v f="$f" -v v="$v" -v name="${title[vmpk]}" 'BEGIN {
    printf "KORVATUN playing to a FIFO, click to MIDI %.2f ms, %.2fx %s'"'"'s network MIDI (%.2f ms) (aim: at most 0.5x): %s\n",
      f, f / v, name, v, f / v <= 0.5 ? "met" : "MISSED"
  }'
fi
# Playing to a FIFO, against the least a click to a byte there takes in the same run.
b=${median[floor-fifo,click]:-}
if [ -n "$f" ] && [ "$f" != - ] && [ -n "$b" ] && [ "$b" != - ]; then
  awk -v f="$f" -v b="$b" 'BEGIN {
    printf "KORVATUN playing to a FIFO, click to MIDI %.2f ms, %.2fx the floor for click to byte (%.2f ms)\n", f, f / b, b
  }'
else
  echo "KORVATUN playing to a FIFO beside the floor for click to byte: no figure for $([ -n "$b" ] && [ "$b" != - ] && echo KORVATUN || echo the floor)"
fi
# The JACK server's xruns while each program was clicked, and the clicks they took with them.
for key in korvatun jack-keyboard; do
  if [ -z "${xruns[$key]:-}" ] || [ "${xruns[$key]}" = - ]; then continue; fi
  echo "${title[$key]} over JACK: ${xruns[$key]} xruns while clicking; of its $((runs * clicks)) clicks, ${in_xrun[$key]} lost across an xrun, $((unanswered[$key] - in_xrun[$key])) unanswered otherwise"
done
against_floor korvatun-fifo "KORVATUN playing to a FIFO:"
echo
against_floor korvatun-quiet "For reference, KORVATUN with no MIDI output:"
echo
echo "Took $SECONDS s."
