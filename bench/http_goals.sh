#!/usr/bin/env bash
# The HTTP goals, measured in one run against their anchors:
#   goal 1: the 24 MiB generated diagram through /api/convert, over a bare
#           simdjson DOM parse of the same document (goal <= 4);
#   goal 2: the server's peak RSS during that request (VmHWM of a fresh
#           server), over request body + reply (goal <= 2);
#   goal 3: the 31 KB diagram posted by `wrk -t4 -c64`, over nginx serving
#           the same reply bytes as a static file (goal >= 0.5), and the same
#           without keep-alive (goal >= 1); the two take turns for
#           WENDLOW_WRK_ROUNDS rounds (default 3) and the medians count;
#   goal 4: per-MiB time at 100 MiB over that at 10 MiB (goal <= 1.10).
# Usage: bench/http_goals.sh [BUILD_DIR]   (default: build)
set -euo pipefail

# Whether the server takes --listen, as its help text says. (The text is
# read whole: a reader that stops early would fail the pipe and the check.)
knows_listen() { [[ "$("$1" --help 2>&1 </dev/null || true)" == *--listen* ]]; }

# Without --listen the server takes :8080. When that port is busy on the
# machine, the whole run moves into a private network namespace (root only).
if [[ -z "${WENDLOW_IN_NETNS:-}" ]] && (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null &&
  ! knows_listen "${1:-build}/wendlow-server" && unshare -n true 2>/dev/null; then
  exec unshare -n env WENDLOW_IN_NETNS=1 bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

build=${1:-build}
server_bin=$(realpath "$build/wendlow-server")
tool=$(realpath "$build/bench/wendlow-bench-tool")
here="$(cd "$(dirname "$0")/.." && pwd)"
# The shared corpus sits beside the checkout, or beside the folder of worktrees.
corpus_dir=$here/../shared/corpus
[[ -d $corpus_dir || ! -d $here/../../shared/corpus ]] || corpus_dir=$here/../../shared/corpus
corpus="${WENDLOW_CORPUS_DIR:-$corpus_dir}/gliffy"
small=${WENDLOW_SMALL_DIAGRAM:-$corpus/ylpitseleh__Goal-Calendar__Diagram.gliffy}
duration=${WENDLOW_WRK_SECONDS:-5}

for cmd in curl wrk nginx; do
  command -v "$cmd" >/dev/null || { echo "http_goals: $cmd is missing (make deps)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/wendlow-http-goals-XXXXXX)
chmod 755 "$work"
server_pid=""
nginx_pid=""
cleanup() {
  set +e  # a killed process's status must not end the cleanup early
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi
  if [[ -n "$nginx_pid" ]]; then kill "$nginx_pid" 2>/dev/null; wait "$nginx_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A loopback port that nothing listens on, picked below the range the
# system hands out to outgoing connections: a port one of those holds (wrk's,
# curl's, another program's) cannot be listened on, though nothing answers there.
ephemeral_low=$(awk '{print $1}' /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
free_port() {
  local port span=$((ephemeral_low - 10000))
  ((span > 1000)) || span=20000
  for _ in $(seq 1 50); do
    port=$((10000 + RANDOM % span))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return; fi
  done
  echo "http_goals: no free port" >&2
  exit 1
}

# The server listens where it is told when it knows --listen; else on :8080.
if knows_listen "$server_bin"; then
  port=$(free_port)
  listen_args=(--listen "127.0.0.1:$port")
else
  port=8080
  listen_args=()
fi
base="http://127.0.0.1:$port"

start_server() {
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "http_goals: port $port is already in use" >&2
    exit 1
  fi
  # In the work directory: no translation table beside it.
  (cd "$work" && exec "$server_bin" "${listen_args[@]}" 2>>"$work/server.log") &
  server_pid=$!
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "$base/openapi.json" && return
    sleep 0.05
  done
  echo "http_goals: the server did not come up on $base" >&2
  exit 1
}

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# CPU time the server has used so far, in nanoseconds: all its threads,
# those that have ended too (the library's threads end when idle), to the
# system's clock tick.
server_cpu_ns() {
  awk -v tick="$(getconf CLK_TCK)" '{printf "%.0f\n", ($14 + $15) * 1e9 / tick}' \
    "/proc/$server_pid/stat"
}

# Seconds of the fastest of three posts of body file $1 and the server's
# least CPU milliseconds for one of them; the reply goes to $2.
post_seconds() {
  local best="" t cpu="" c0 c1 used
  for _ in 1 2 3; do
    c0=$(server_cpu_ns)
    t=$(curl -s -o "$2" -w '%{time_total}' -H 'Content-Type: application/json' \
      --data-binary "@$1" "$base/api/convert")
    # The reply is read before the server has quite finished the request.
    sleep 0.05
    c1=$(server_cpu_ns)
    used=$(((c1 - c0) / 1000000))
    if [[ -z "$best" ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    if [[ -z "$cpu" ]] || ((used < cpu)); then cpu=$used; fi
  done
  echo "$best $cpu"
}

ratio() { awk "BEGIN{printf \"%.2f\", ($1) / ($2)}"; }

echo "HTTP goals ($base, build $build)"
for mib in 10 24 100; do
  "$tool" generate "$mib" >"$work/doc$mib.gliffy"
  "$tool" api-body "$work/doc$mib.gliffy" >"$work/body$mib.json"
done

# Goal 2 first, on a fresh server: the peak of one 24 MiB request.
start_server
curl -s -o "$work/reply24.json" -H 'Content-Type: application/json' \
  --data-binary "@$work/body24.json" "$base/api/convert"
hwm_kib=$(awk '/^VmHWM/ {print $2}' "/proc/$server_pid/status")
body_bytes=$(stat -c %s "$work/body24.json")
reply_bytes=$(stat -c %s "$work/reply24.json")
grep -q '"xml"' "$work/reply24.json" || { echo "http_goals: no xml in the reply" >&2; exit 1; }

# Goals 1 and 4.
parse_ms=$("$tool" parse-ms "$work/doc24.gliffy")
declare -A seconds cpu_ms
for mib in 10 24 100; do
  read -r seconds[$mib] cpu_ms[$mib] < <(post_seconds "$work/body$mib.json" "$work/reply$mib.json")
  # What the server keeps across requests: its peak after four 24 MiB posts.
  if ((mib == 24)); then repeat_hwm_kib=$(awk '/^VmHWM/ {print $2}' "/proc/$server_pid/status"); fi
done
# What the server gives back once quiet: its RSS right after the last
# request, and two seconds later.
busy_rss_kib=$(awk '/^VmRSS/ {print $2}' "/proc/$server_pid/status")
sleep 2.5
quiet_rss_kib=$(awk '/^VmRSS/ {print $2}' "/proc/$server_pid/status")
http_ms=$(awk "BEGIN{printf \"%.1f\", ${seconds[24]} * 1000}")
# The same request from a client that sends the body from memory and reads
# the reply into one buffer: the server's and the kernel's part, without
# curl's own copying.
lean_ms=$("$tool" post-ms "$port" "$work/body24.json" "$work/lean-reply24.json")
cmp -s "$work/lean-reply24.json" "$work/reply24.json" ||
  { echo "http_goals: the two clients got different replies" >&2; exit 1; }
printf '  %-8s %12s %16s\n' size "api ms" "server cpu ms"
for mib in 10 24 100; do
  printf '  %3d MiB  %12.1f %16d\n' "$mib" "$(awk "BEGIN{print ${seconds[$mib]} * 1000}")" "${cpu_ms[$mib]}"
done
echo "  goal 1 (HTTP): /api/convert 24 MiB $http_ms ms / simdjson parse $parse_ms ms = $(ratio "$http_ms" "$parse_ms") (goal <= 4)"
echo "    the same from a client posting from memory: $lean_ms ms = $(ratio "$lean_ms" "$parse_ms")"
echo "  goal 2: peak RSS $((hwm_kib / 1024)) MiB / (body $((body_bytes >> 20)) MiB + reply $((reply_bytes >> 20)) MiB) = $(ratio "$hwm_kib * 1024" "$body_bytes + $reply_bytes") (goal <= 2)"
echo "  peak RSS after four 24 MiB requests on one server: $((repeat_hwm_kib / 1024)) MiB (after one: $((hwm_kib / 1024)) MiB)"
echo "  RSS after the last request: $((busy_rss_kib / 1024)) MiB; after a quiet second: $((quiet_rss_kib / 1024)) MiB"
echo "  goal 4 (HTTP): per-MiB time 100 MiB / 10 MiB = $(ratio "${seconds[100]} / 100" "${seconds[10]} / 10") (goal <= 1.10)"

# Goal 3: the small diagram against nginx with the same reply bytes.
if [[ ! -f "$small" ]]; then
  echo "  goal 3: no diagram at $small; skipped"
  exit 0
fi
"$tool" api-body "$small" >"$work/small.json"
curl -s -o "$work/small-reply.json" -H 'Content-Type: application/json' \
  --data-binary "@$work/small.json" "$base/api/convert"
mkdir -p "$work/www" "$work/nginx"
cp "$work/small-reply.json" "$work/www/reply.json"
chmod -R a+rX "$work/www"
nginx_port=$(free_port)
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  # As many requests per connection as the server takes: unlimited.
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { application/json json; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>>"$work/nginx/error.log" &
nginx_pid=$!
for _ in $(seq 1 100); do
  curl -s -o /dev/null "http://127.0.0.1:$nginx_port/reply.json" && break
  sleep 0.05
done
cmp -s "$work/small-reply.json" <(curl -s "http://127.0.0.1:$nginx_port/reply.json") ||
  { echo "http_goals: nginx does not serve the reply bytes" >&2; exit 1; }

cat >"$work/post.lua" <<EOF
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
local file = io.open("$work/small.json", "rb")
wrk.body = file:read("*a")
file:close()
EOF

# One wrk run; extra arguments go to wrk. Prints requests per second and
# the number of requests; with a server pid first, also the CPU time that
# process spent per request, in microseconds.
wrk_run() {
  local pid=$1 before after out
  shift
  [[ $pid != - ]] && before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  out=$(wrk -t4 -c64 -d"${duration}s" "$@")
  [[ $pid != - ]] && after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v pid="$pid" -v ticks="$(getconf CLK_TCK)" -v cpu="$((${after:-0} - ${before:-0}))" '
    /requests in/ {n = $1}
    /^Requests\/sec/ {r = $2}
    END {printf "%s %s\n", r, (pid == "-" || n == 0) ? "-" : sprintf("%.0f", cpu / ticks * 1e6 / n)}' <<<"$out"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The server and nginx take turns, several rounds: the machine's other load
# changes over a run, and each figure is the median of its rounds.
rounds=${WENDLOW_WRK_ROUNDS:-3}
declare -A runs
for _ in $(seq 1 "$rounds"); do
  runs[server_keep]+="$(wrk_run "$server_pid" -s "$work/post.lua" "$base/api/convert")"$'\n'
  runs[nginx_keep]+="$(wrk_run - "http://127.0.0.1:$nginx_port/reply.json")"$'\n'
  runs[server_close]+="$(wrk_run "$server_pid" -H 'Connection: close' -s "$work/post.lua" "$base/api/convert")"$'\n'
  runs[nginx_close]+="$(wrk_run - -H 'Connection: close' "http://127.0.0.1:$nginx_port/reply.json")"$'\n'
done
rate_of() { awk 'NF {print $1}' <<<"${runs[$1]}" | median; }
cpu_of() { awk 'NF && $2 != "-" {print $2}' <<<"${runs[$1]}" | median; }
server_keep=$(rate_of server_keep)
nginx_keep=$(rate_of nginx_keep)
server_close=$(rate_of server_close)
nginx_close=$(rate_of nginx_close)
echo "  goal 3: $(basename "$small") ($(stat -c %s "$small") bytes), wrk -t4 -c64 ${duration}s, median of $rounds rounds"
echo "    keep-alive:    server $server_keep req/s / nginx $nginx_keep req/s = $(ratio "$server_keep" "$nginx_keep") (goal >= 0.5)"
echo "    no keep-alive: server $server_close req/s / nginx $nginx_close req/s = $(ratio "$server_close" "$nginx_close") (goal >= 1)"
echo "    server CPU per request: $(cpu_of server_keep) us keep-alive, $(cpu_of server_close) us without"
