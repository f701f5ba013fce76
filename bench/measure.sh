# Shared by the benchmark scripts (sourced): CPU time of a process and the
# median of a list, the two figures that stay put on a busy machine.

# User + system CPU seconds a process has used so far. schedstat counts
# nanoseconds; stat's clock ticks (10 ms) are the fallback.
cpu_seconds() {
  if [ -r "/proc/$1/schedstat" ]; then
    awk '{printf "%.6f\n", $1 / 1e9}' "/proc/$1/schedstat"
  else
    awk -v hz="$(getconf CLK_TCK)" '{printf "%.6f\n", ($14 + $15) / hz}' "/proc/$1/stat"
  fi
}

# The median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'
}
