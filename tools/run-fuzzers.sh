#!/usr/bin/env bash
# Runs every fuzz target in a folder for a bounded time, each with its own corpus
# folder under fuzz-corpus/ (kept out of git), and prints each run's summary.
set -euo pipefail
dir=$1
seconds=$2
shopt -s nullglob
status=0
for target in "$dir"/*Fuzz; do
  name=$(basename "$target")
  corpus="fuzz-corpus/$name"
  mkdir -p "$corpus"
  # Committed seeds (fuzz/corpus/<name>/) are read alongside the run's own corpus; a committed
  # dictionary (fuzz/dict/<name>.dict) is used when there is one.
  extra=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name") || seeds=()
  [ -f "fuzz/dict/$name.dict" ] && extra+=("-dict=fuzz/dict/$name.dict")
  echo "== $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 "${extra[@]}" "$corpus" "${seeds[@]}" 2> "fuzz-corpus/$name.log"; then
    status=1
    tail -n 40 "fuzz-corpus/$name.log"
  fi
  grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "fuzz-corpus/$name.log" || true
done
exit $status
