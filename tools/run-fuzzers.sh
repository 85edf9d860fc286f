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
  echo "== $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" 2> "fuzz-corpus/$name.log"; then
    status=1
    tail -n 40 "fuzz-corpus/$name.log"
  fi
  grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "fuzz-corpus/$name.log" || true
done
exit $status
