#!/usr/bin/env bash
# Compiler launcher of the warnings-only pass (VESK_COMPILE_ONLY): every translation unit is parsed and checked
# with all its templates instantiated (-fsyntax-only), which raises every front-end diagnostic, but no code is
# generated; the object file named by -o is left empty for the build tool. Precompiled headers are made for real,
# since the translation units read them.
set -euo pipefail
args=()
output=
syntaxOnly=1
previous=
for arg in "$@"; do
  case "$arg" in
    -emit-pch | c++-header) syntaxOnly=0 ;;
  esac
  if [[ $previous == -o ]]; then output=$arg; fi
  previous=$arg
  args+=("$arg")
done
if [[ $syntaxOnly -eq 0 || -z $output ]]; then
  exec "${args[@]}"
fi
checked=()
skip=0
for arg in "${args[@]}"; do
  if [[ $skip -eq 1 ]]; then skip=0; continue; fi
  case "$arg" in
    -c) checked+=(-fsyntax-only) ;;
    -o) skip=1 ;;
    *) checked+=("$arg") ;;
  esac
done
"${checked[@]}"
: >"$output"
