#!/usr/bin/env bash
# The serving model against nginx on loopback, in one run: the 31 KB diagram
# posted to /api/convert by wrk (keep-alive and one request per connection)
# beside nginx serving the same reply bytes as a static file.
#
#   bench/http_serving.sh [build-dir] [seconds]
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
server="$root/$build/wendlow-server"
diagram=${WENDLOW_BENCH_DIAGRAM:-$root/../shared/corpus/gliffy/ylpitseleh__Goal-Calendar__Diagram.gliffy}
[[ -f "$diagram" ]] || diagram=/work/shared/corpus/gliffy/ylpitseleh__Goal-Calendar__Diagram.gliffy
for tool in wrk nginx jq curl; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A loopback port nobody answers on.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

# The request body and the reply bytes nginx serves.
jq -Rs '{data: .}' <"$diagram" >"$work/body.json"
"$server" --listen "127.0.0.1:0" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 100); do
  port=$(sed -n 's/.*Server listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
  [[ -n "$port" ]] && break
  sleep 0.05
done
[[ -n "${port:-}" ]] || { echo "server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
for _ in $(seq 100); do
  curl -sf -o "$work/reply.json" -H 'Content-Type: application/json' \
    --data-binary @"$work/body.json" "http://127.0.0.1:$port/api/convert" && break
  sleep 0.05
done

nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat >"$work/nginx.conf" <<EOF
user root;
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /reply.json { root $work; default_type application/json; }
  }
}
EOF
nginx -c "$work/nginx.conf" &
pids+=($!)
sleep 0.5

cat >"$work/post.lua" <<EOF
local f = io.open("$work/body.json", "rb")
wrk.method = "POST"
wrk.body = f:read("*a")
f:close()
wrk.headers["Content-Type"] = "application/json"
EOF

rate() { awk '/Requests\/sec/ {print $2}'; }
run() { wrk -t4 -c64 -d"${seconds}s" "$@" | rate; }

ours_keep=$(run -s "$work/post.lua" "http://127.0.0.1:$port/api/convert")
nginx_keep=$(run "http://127.0.0.1:$nginx_port/reply.json")
ours_close=$(run -H 'Connection: close' -s "$work/post.lua" "http://127.0.0.1:$port/api/convert")
nginx_close=$(run -H 'Connection: close' "http://127.0.0.1:$nginx_port/reply.json")
docs_close=$(run -H 'Connection: close' "http://127.0.0.1:$port/openapi.json")

printf '%-46s %12s %12s %7s\n' "31 KB diagram, wrk -t4 -c64" "wendlow/s" "nginx/s" "ratio"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '%-46s %12.0f %12.0f %7s\n' "keep-alive" "$ours_keep" "$nginx_keep" \
  "$(ratio "$ours_keep" "$nginx_keep")"
printf '%-46s %12.0f %12.0f %7s\n' "one request per connection" "$ours_close" "$nginx_close" \
  "$(ratio "$ours_close" "$nginx_close")"
printf '%-46s %12.0f\n' "GET /openapi.json, one request per connection" "$docs_close"
echo "reply bytes: $(wc -c <"$work/reply.json")"
