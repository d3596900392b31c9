#!/usr/bin/env bash
# The server's own cost per small request: the 31 KB diagram's API body
# posted by `wrk -t4 -c64` to bench/request_path_server, which answers with
# a reply made ready at start, so that neither the library nor the API
# body's JSON is counted. Prints requests per second and the server's CPU
# time per request, with keep-alive and without.
# Given several build folders, their servers take turns in every round, so
# that builds are compared under the same machine load.
# Usage: bench/request_path.sh [BUILD_DIR...]   (default: build)
# WENDLOW_WRK_ROUNDS (default 3) rounds of WENDLOW_WRK_SECONDS (default 5).
set -euo pipefail

builds=("$@")
((${#builds[@]})) || builds=(build)
here="$(cd "$(dirname "$0")/.." && pwd)"
corpus_dir=$here/../shared/corpus
[[ -d $corpus_dir || ! -d $here/../../shared/corpus ]] || corpus_dir=$here/../../shared/corpus
small=${WENDLOW_SMALL_DIAGRAM:-${WENDLOW_CORPUS_DIR:-$corpus_dir}/gliffy/ylpitseleh__Goal-Calendar__Diagram.gliffy}
duration=${WENDLOW_WRK_SECONDS:-5}
rounds=${WENDLOW_WRK_ROUNDS:-3}

command -v wrk >/dev/null || { echo "request_path: wrk is missing (make deps)" >&2; exit 1; }
[[ -f $small ]] || { echo "request_path: no diagram at $small" >&2; exit 1; }

work=$(mktemp -d /tmp/wendlow-request-path-XXXXXX)
pids=()
cleanup() {
  set +e
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# The body as http_goals.sh posts it, made by the first build that has the tool.
for build in "${builds[@]}"; do
  if [[ -x $build/bench/wendlow-bench-tool ]]; then
    "$build/bench/wendlow-bench-tool" api-body "$small" >"$work/body.json"
    break
  fi
done
[[ -s $work/body.json ]] || { echo "request_path: no build has bench/wendlow-bench-tool" >&2; exit 1; }
cat >"$work/post.lua" <<EOF
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
local file = io.open("$work/body.json", "rb")
wrk.body = file:read("*a")
file:close()
EOF

urls=()
for i in "${!builds[@]}"; do
  server_bin=$(realpath "${builds[$i]}/bench/request_path_server")
  # In the work directory: no translation table beside it.
  (cd "$work" && exec "$server_bin" "$work/body.json" \
    >"$work/port$i" 2>>"$work/server$i.log") &
  pids+=($!)
  for _ in $(seq 1 100); do
    [[ -s $work/port$i ]] && break
    sleep 0.05
  done
  address=$(awk '/^listening on/ {print $3}' "$work/port$i")
  [[ -n $address ]] || { echo "request_path: ${builds[$i]}'s server did not start" >&2; exit 1; }
  urls+=("http://$address/api/convert")
done

# One wrk run against server $1; extra arguments go to wrk. Prints requests
# per second and the server's CPU microseconds per request.
wrk_run() {
  local i=$1 before after out
  shift
  before=$(awk '{print $14 + $15}' "/proc/${pids[$i]}/stat")
  out=$(wrk -t4 -c64 -d"${duration}s" -s "$work/post.lua" "$@" "${urls[$i]}")
  after=$(awk '{print $14 + $15}' "/proc/${pids[$i]}/stat")
  awk -v ticks="$(getconf CLK_TCK)" -v cpu="$((after - before))" '
    /requests in/ {n = $1}
    /^Requests\/sec/ {r = $2}
    END {printf "%s %s\n", r, n ? sprintf("%.1f", cpu / ticks * 1e6 / n) : "-"}' <<<"$out"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

declare -A runs
for _ in $(seq 1 "$rounds"); do
  for i in "${!builds[@]}"; do
    runs[$i,keep]+="$(wrk_run "$i")"$'\n'
    runs[$i,close]+="$(wrk_run "$i" -H 'Connection: close')"$'\n'
  done
done

echo "request path: $(basename "$small") posted, reply made ready; wrk -t4 -c64 ${duration}s, median of $rounds rounds"
printf '  %-28s %14s %12s %14s %12s\n' build "keep-alive/s" "cpu us/req" "close/s" "cpu us/req"
for i in "${!builds[@]}"; do
  col() { awk -v k="$2" 'NF {print $k}' <<<"${runs[$i,$1]}" | median; }
  printf '  %-28s %14s %12s %14s %12s\n' "${builds[$i]}" "$(col keep 1)" "$(col keep 2)" \
    "$(col close 1)" "$(col close 2)"
done
