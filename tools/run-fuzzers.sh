#!/usr/bin/env bash
# Runs every fuzz target in a folder for a bounded time, each with its own
# working corpus under fuzz-corpus/ (kept out of git) into which the target's
# committed seeds (fuzz/corpus/<target>/) are merged first, with the input
# length and dictionary that fuzz/targets.txt gives it. Undefined behaviour
# stops a target at its first report, like a crash. Prints per target the
# executions and the coverage libFuzzer reached, and fails when any target did.
#
#   tools/run-fuzzers.sh <folder of targets> <seconds>     FUZZ_JOBS=N runs N targets at once (default 1)
set -euo pipefail
dir=$1
seconds=$2
jobs=${FUZZ_JOBS:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p fuzz-corpus

# A recoverable report would only print; halt_on_error turns it into a failure even for code built without
# -fno-sanitize-recover.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# The channel target makes a Qt application; it needs no display.
export QT_QPA_PLATFORM=offscreen

# max_len and dictionary of a target from the table, "-" when it has none.
options_of() {
  awk -v name="$1" '$1 == name { print $2, $3; found = 1 } END { if (!found) print "- -" }' "$root/fuzz/targets.txt"
}

run_one() {
  local target=$1 name corpus log max_len dict args status=0
  name=$(basename "$target")
  corpus="fuzz-corpus/$name"
  log="fuzz-corpus/$name.log"
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/$name" ]; then
    # Seeds keep their names, so a later run merges them again without copies.
    cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  else
    echo "!! $name has no seed corpus (fuzz/corpus/$name)"
  fi
  read -r max_len dict < <(options_of "$name")
  args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="fuzz-corpus/$name-")
  if [ "$max_len" = "-" ]; then
    echo "!! $name is not listed in fuzz/targets.txt: libFuzzer's default input length"
  else
    args+=(-max_len="$max_len")
  fi
  if [ "$dict" != "-" ]; then args+=(-dict="$root/fuzz/dict/$dict.dict"); fi
  "$target" "${args[@]}" "$corpus" > "$log" 2>&1 || status=$?
  summarize "$name" "$log" "$status"
  return "$status"
}

# One line per target from libFuzzer's final stats and its last status line ("#N DONE cov: C ft: F ...").
summarize() {
  local name=$1 log=$2 status=$3 execs cov ft corpus_units
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -oE '(DONE|pulse|NEW|REDUCE|INITED)[^#]* cov: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+$' || true)
  ft=$(grep -oE ' ft: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || true)
  corpus_units=$(grep -oE ' corp: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || true)
  if [ "$status" -eq 0 ]; then
    printf '== %-32s ok      execs %-10s cov %-6s ft %-7s corpus %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corpus_units:-?}"
  else
    printf '== %-32s FAILED  execs %-10s cov %-6s ft %-7s (exit %s, log %s)\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$status" "$log"
    tail -n 40 "$log" | sed "s/^/   $name| /"
  fi
}

shopt -s nullglob
targets=("$dir"/*Fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $dir" >&2
  exit 1
fi
echo "== ${#targets[@]} targets, ${seconds}s each, $jobs at a time"

status=0
running=0
for target in "${targets[@]}"; do
  if [ "$jobs" -le 1 ]; then
    run_one "$target" || status=1
    continue
  fi
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
if [ "$status" -ne 0 ]; then echo "== fuzzing failed"; fi
exit $status
