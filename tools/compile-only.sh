#!/usr/bin/env bash
# Compiler launcher of the warnings-only pass (VESK_COMPILE_ONLY). The first argument says how far to go:
#   --syntax-only   parse and check with every template instantiated (Clang: all its warnings come from there);
#   --discard-code  compile and optimise for real, writing the code to /dev/null (GCC: its flow-analysis
#                   warnings come from the optimisers).
# Either way the object file named by -o is left empty for the build tool. Precompiled headers are made for real,
# since the translation units read them.
set -euo pipefail
mode=$1
shift
args=()
output=
passThrough=0
previous=
for arg in "$@"; do
  case "$arg" in
    -emit-pch | c++-header) passThrough=1 ;;
  esac
  if [[ $previous == -o ]]; then output=$arg; fi
  previous=$arg
  args+=("$arg")
done
if [[ $passThrough -eq 1 || -z $output ]]; then
  exec "${args[@]}"
fi
checked=()
skip=0
for arg in "${args[@]}"; do
  if [[ $skip -eq 1 ]]; then skip=0; continue; fi
  case "$arg" in
    -c) if [[ $mode == --syntax-only ]]; then checked+=(-fsyntax-only); else checked+=(-c -o /dev/null); fi ;;
    -o) skip=1 ;;
    *) checked+=("$arg") ;;
  esac
done
"${checked[@]}"
: >"$output"
