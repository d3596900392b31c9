#!/usr/bin/env bash
# Converts the corpus copied 100 times (11,500 files) with wendlow at several
# -j values: files per second, peak memory, and parallel efficiency (the rate
# at N workers over N times the rate at one). CPU time per file is shown too:
# on a machine shared with other work, a flat figure means the workers do not
# slow one another down, whatever the wall clock says.
# Usage: bench/cli_bench.sh [path/to/wendlow]   (corpus: $WENDLOW_CORPUS_DIR)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$here/build/wendlow}"
corpus="${WENDLOW_CORPUS_DIR:-$here/../shared/corpus}/gliffy"
copies="${WENDLOW_BENCH_COPIES:-100}"

if [[ ! -x "$program" ]]; then echo "cli_bench: no program at $program" >&2; exit 1; fi
if [[ ! -d "$corpus" ]]; then echo "cli_bench: no corpus at $corpus; skipped" >&2; exit 0; fi
if [[ ! -x /usr/bin/time ]]; then echo "cli_bench: /usr/bin/time is needed; skipped" >&2; exit 0; fi

work="$(mktemp -d "${TMPDIR:-/tmp}/wendlow-cli-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

for ((i = 0; i < copies; i++)); do
  mkdir -p "$work/in/copy$i"
  cp "$corpus"/*.gliffy "$work/in/copy$i/"
done
files=$(find "$work/in" -name '*.gliffy' | wc -l)
bytes=$(du -sb "$work/in" | cut -f1)
cores=$(nproc)

# One conversion of the whole batch: prints "seconds peak-kB cpu-seconds".
measure() {
  rm -rf "$work/out"
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$program" -q -j "$1" -o "$work/out" "$work/in" \
    2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time"
}

measure "$cores" >/dev/null  # warm the page cache
echo "wendlow: $files files, $((bytes / 1000000)) MB, $cores processors" \
  "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-8s %8s %10s %12s %11s %14s\n' "-j" "seconds" "files/s" "peak RSS MB" "efficiency" "CPU us/file"
base=""
for jobs in 1 2 4 8 "$cores"; do
  read -r seconds peak cpu < <(measure "$jobs")
  rate=$(awk -v f="$files" -v s="$seconds" 'BEGIN { printf "%.0f", f / (s > 0 ? s : 0.01) }')
  [[ -z "$base" ]] && base="$rate"
  efficiency=$(awk -v r="$rate" -v b="$base" -v j="$jobs" 'BEGIN { printf "%.0f %%", 100 * r / (b * j) }')
  label="$jobs"; [[ "$jobs" == "$cores" ]] && label="$jobs(all)"
  printf '%-8s %8s %10s %12.1f %11s %14.0f\n' "$label" "$seconds" "$rate" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$efficiency" \
    "$(awk -v c="$cpu" -v f="$files" 'BEGIN { print 1e6 * c / f }')"
done
