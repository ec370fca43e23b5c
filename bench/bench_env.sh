# Sourced by the benchmark scripts: what the machine was doing while they measured, so that a
# figure is always read beside its reference from the same run and the load it ran under.

# One line: the load averages and the CPUs this shell may run on.
machine_line() {
  local allowed
  allowed=$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status)
  printf 'load %s, %s CPUs online, allowed on %s' "$(cut -d' ' -f1-3 /proc/loadavg)" \
    "$(nproc --all)" "$allowed"
}

# The CPUs the threads of a process last ran on, e.g. "0 1".
ran_on() {
  cat /proc/"$1"/task/*/stat 2>/dev/null |
    awk '{sub(/^.*\) /, ""); print $37}' | sort -un | tr '\n' ' ' | sed 's/ $//'
}
