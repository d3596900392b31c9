#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a number of seconds each:
#   scripts/run-fuzzers.sh BUILD_DIR SECONDS [JOBS]
# FUZZ_SEED=N fixes the fuzzer's random seed, so that a run is repeatable.
# Fails at the first target that finds a crash, a leak or a broken invariant.
set -euo pipefail
build=$1
seconds=$2
jobs=${3:-1}
root="$(cd "$(dirname "$0")/.." && pwd)"

declare -A dictionaries=(
  [convert_fuzzer]=gliffy [decode_fuzzer]=gliffy [multipart_fuzzer]=http [request_fuzzer]=http
  [label_rewrite_fuzzer]=label [translation_table_fuzzer]=table
)

for target in "$build"/*_fuzzer; do
  name=$(basename "$target")
  seeds="$root/fuzz/corpus/${name%_fuzzer}"
  work="$build/corpus/${name%_fuzzer}"
  mkdir -p "$work"
  args=(-max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=4096
        -artifact_prefix="$build/$name-")
  if [[ -n "${dictionaries[$name]:-}" ]]; then
    args+=(-dict="$root/fuzz/dict/${dictionaries[$name]}.dict")
  fi
  if [[ -n "${FUZZ_SEED:-}" ]]; then args+=(-seed="$FUZZ_SEED"); fi
  if [[ "$jobs" -gt 1 ]]; then args+=(-fork="$jobs"); fi
  echo "== $name for ${seconds}s"
  "$target" "${args[@]}" "$work" "$seeds" 2>"$build/$name.log" || {
    tail -n 60 "$build/$name.log" >&2
    echo "$name failed; log in $build/$name.log" >&2
    exit 1
  }
  grep -E "^#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb" "$build/$name.log" || true
done
