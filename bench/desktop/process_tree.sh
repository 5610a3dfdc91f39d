# Sourced by the desktop benchmarks: figures of a program together with the processes it started
# (KORVATUN's JACK client runs in a process of its own), read from /proc.

# A process and the processes it started, and theirs.
process_tree() {
  local child
  echo "$1"
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do process_tree "$child"; done
}

# CPU nanoseconds used so far by every thread of a process and of the processes it started.
cpu_ns() {
  local total=0 t ns p
  for p in $(process_tree "$1"); do
    for t in /proc/"$p"/task/*/schedstat; do
      read -r ns _ 2>/dev/null <"$t" || continue
      total=$((total + ns))
    done
  done
  echo "$total"
}

# tree_kib PID FILE PATTERN: the kiB of the lines of /proc/P/FILE that match PATTERN, added up over
# the process and the processes it started.
tree_kib() {
  local p
  for p in $(process_tree "$1"); do
    awk -v pattern="$3" '$0 ~ pattern {sum += $2} END {print sum + 0}' /proc/"$p"/"$2" 2>/dev/null
  done | awk '{sum += $1} END {print sum + 0}'
}
