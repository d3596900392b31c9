#!/usr/bin/env bash
# Several wendlow-server instances behind HAProxy, each host in a network
# namespace of its own on one bridge; a wrk client in a third namespace.
#   scripts/scale_test.sh SERVER_BINARY
# Reports throughput and latency for N = 1, 2, 4, 8 instances (the 31 KB
# corpus diagram, a 1 MB generated one, and the whole corpus in turn), then,
# under load with N = 4, stops one instance with SIGTERM and kills another
# with SIGKILL and counts the requests that did not get a correct reply.
# Everything it creates lives in namespaces named ws<pid>-*, and it removes
# them when it ends, however it ends. Exit status 1 when a run without
# faults loses a request, the instance stopped with SIGTERM does not exit 0,
# or a request fails although HAProxy may send every request again; 77 (with
# a SKIP line) where the machine lacks root, haproxy or wrk.
#
# Settings (environment): SCALE_SECONDS (each load run, default 10),
# FAULT_SECONDS (each fault run, default 20), SCALE_REPORT (a file that
# receives a copy of the report), SCALE_PIN (1: pin with taskset; default 0,
# as on a machine shared with other work the pinned cores are often busy,
# while each instance uses about one core anyway: one conversion worker),
# and where pinned SCALE_SERVER_CPUS (the cores of instances 1..8, default
# 0-7), SCALE_LB_CPUS (HAProxy, default 8-9), SCALE_CLIENT_CPUS (wrk,
# default 10-13).
set -euo pipefail
server_binary=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${SCALE_SECONDS:-10}
fault_seconds=${FAULT_SECONDS:-20}
server_cpus=${SCALE_SERVER_CPUS:-0-7}
lb_cpus=${SCALE_LB_CPUS:-8-9}
client_cpus=${SCALE_CLIENT_CPUS:-10-13}
report=${SCALE_REPORT:-/dev/null}
pin=${SCALE_PIN:-0}
max_instances=8

skip() { echo "SKIP: scale test: $*"; exit 77; }
[[ "$(id -u)" == 0 ]] || skip "network namespaces need root"
for tool in haproxy wrk ip taskset curl python3; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps.sh --deploy)"
done

corpus_dir=${WENDLOW_CORPUS_DIR:-}
for d in "$root/../shared/corpus" "$root/../../shared/corpus"; do
  [[ -z "$corpus_dir" && -d "$d" ]] && corpus_dir=$d
done
corpus=$corpus_dir/gliffy
[[ -d "$corpus" ]] || { echo "FAIL: no corpus (set WENDLOW_CORPUS_DIR)" >&2; exit 1; }
small_diagram=$corpus/ylpitseleh__Goal-Calendar__Diagram.gliffy

# The addresses come from the range set aside for benchmarking networks
# (198.18.0.0/15); no namespace has a route anywhere else.
net=198.18.0
lb_addr=$net.2
client_addr=$net.3
server_addr() { echo "$net.$((10 + $1))"; }

tag=ws$$
work=$(mktemp -d /tmp/wendlow-scale.XXXXXX)
namespaces=()
server_pids=()
other_pids=()

cleanup() {
  set +e
  for pid in "${other_pids[@]}" "${server_pids[@]}"; do
    [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null
  done
  for pid in "${other_pids[@]}" "${server_pids[@]}"; do
    [[ -n "$pid" ]] && wait "$pid" 2>/dev/null
  done
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { echo "$*" | tee -a "$report"; }
: >"$report"

# --- Network: a bridge in a hub namespace, one veth per host -------------
add_ns() {
  ip netns add "$1"
  namespaces+=("$1")
  ip -n "$1" link set lo up
}
add_ns "$tag-hub"
ip -n "$tag-hub" link add br0 type bridge
ip -n "$tag-hub" link set br0 up
add_host() {  # add_host NAME ADDRESS
  local ns=$tag-$1 host_end=w$$h$1 hub_end=w$$p$1  # interface names: 15 bytes at most
  add_ns "$ns"
  ip link add "$host_end" type veth peer name "$hub_end"
  ip link set "$host_end" netns "$ns"
  ip link set "$hub_end" netns "$tag-hub"
  ip -n "$ns" link set "$host_end" name eth0
  ip -n "$ns" addr add "$2/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$tag-hub" link set "$hub_end" master br0
  ip -n "$tag-hub" link set "$hub_end" up
}
add_host lb "$lb_addr"
add_host c "$client_addr"
for i in $(seq "$max_instances"); do add_host "s$i" "$(server_addr "$i")"; done

# --- Servers: one per namespace, each pinned to one core ------------------
cpu_list=()
IFS=, read -ra ranges <<<"$server_cpus"
for r in "${ranges[@]}"; do
  if [[ "$r" == *-* ]]; then cpu_list+=($(seq "${r%-*}" "${r#*-}")); else cpu_list+=("$r"); fi
done
(( ${#cpu_list[@]} >= max_instances )) || { echo "SCALE_SERVER_CPUS names fewer than $max_instances cores" >&2; exit 1; }

mkdir -p "$work/srv/java/gliffy/importer"
if [[ -f "$root/data/gliffyTranslation.properties" ]]; then
  cp "$root/data/gliffyTranslation.properties" "$work/srv/java/gliffy/importer/"
fi

# One core per instance: one conversion worker and one connection thread,
# where the server has those flags.
server_args=()
if "$server_binary" --help 2>/dev/null | grep -q -- --workers; then
  server_args=(--workers 1 --io-threads 1)
fi
start_server() {  # start_server I
  local i=$1
  local cpus=${cpu_list[$((i - 1))]}
  [[ $pin == 1 ]] || cpus=0-$(($(nproc --all) - 1))
  (cd "$work/srv" && exec ip netns exec "$tag-s$i" taskset -c "$cpus" \
    "$server_binary" "${server_args[@]}") >>"$work/s$i.log" 2>&1 &
  server_pids[$i]=$!
}
in_client() { ip netns exec "$tag-c" "$@"; }
wait_http() {  # wait_http URL: up to 10 s
  for _ in $(seq 100); do
    in_client curl -s -o /dev/null --max-time 1 "$1" && return 0
    sleep 0.1
  done
  echo "FAIL: $1 does not answer" >&2
  return 1
}
for i in $(seq "$max_instances"); do start_server "$i"; done
for i in $(seq "$max_instances"); do wait_http "http://$(server_addr "$i"):8080/healthz"; done

# --- Bodies and the replies they must get ---------------------------------
json_body() {  # json_body GLIFFY OUTPUT
  python3 -c 'import json,sys; open(sys.argv[2],"w").write(json.dumps({"data": open(sys.argv[1], encoding="utf-8").read()}))' "$1" "$2"
}
reference_reply() {  # reference_reply BODY OUTPUT: straight from instance 1
  local code
  code=$(in_client curl -s -o "$2" -w '%{http_code}' --max-time 30 -H 'Content-Type: application/json' \
    --data-binary @"$1" "http://$(server_addr 1):8080/api/convert")
  [[ "$code" == 200 ]] || { echo "FAIL: reference conversion of $1 answered $code" >&2; exit 1; }
}
mkdir -p "$work/cases"
python3 "$root/scripts/make_large_diagram.py" "$small_diagram" 1048576 "$work/large.gliffy" >/dev/null
json_body "$small_diagram" "$work/cases/small.json"
json_body "$work/large.gliffy" "$work/cases/large.json"
for c in small large; do
  reference_reply "$work/cases/$c.json" "$work/cases/$c.reply"
  echo "$work/cases/$c.json $work/cases/$c.reply" >"$work/$c.cases"
done
: >"$work/mix.cases"
n=0
for f in "$corpus"/*.gliffy; do
  n=$((n + 1))
  json_body "$f" "$work/cases/mix$n.json"
  reference_reply "$work/cases/mix$n.json" "$work/cases/mix$n.reply"
  echo "$work/cases/mix$n.json $work/cases/mix$n.reply" >>"$work/mix.cases"
done
mix_bytes=$(cat "$corpus"/*.gliffy | wc -c)
say "bodies: 31 KB diagram $(stat -c %s "$small_diagram") bytes, generated $(stat -c %s "$work/large.gliffy") bytes," \
  "corpus $n diagrams, mean $((mix_bytes / n)) bytes"

# --- HAProxy ---------------------------------------------------------------
# haproxy_config N [RETRY_ON]: leastconn over instances 1..N, health checks
# on /healthz every 500 ms; a request whose connection to an instance fails
# is retried (up to 3 times) and, on the last try, sent to another instance.
haproxy_config() {
  local instances=$1 retry_on=${2:-conn-failure} log=${3:-}
  cat <<EOF
global
  nbthread 2
  maxconn 8192
  # Requests are kept whole in the buffer so that they can be sent again.
  tune.bufsize 65536
${log:+  log stdout format raw local0 info}
defaults
  mode http
${log:+  log global}
${log:+  log-format \"request %b/%s status=%ST state=%tsc retries=%rc\"}
  timeout connect 1s
  timeout client 30s
  timeout server 30s
  timeout http-keep-alive 10s
  retries 3
  option redispatch 1
  retry-on $retry_on
frontend convert
  bind $lb_addr:8080
  default_backend wendlow
frontend stats
  bind $lb_addr:8404
  stats enable
  stats uri /stats
backend wendlow
  balance leastconn
  option http-buffer-request
  option httpchk GET /healthz
  http-check expect status 200
  default-server check inter 500ms fastinter 250ms fall 2 rise 2
EOF
  for i in $(seq "$instances"); do echo "  server s$i $(server_addr "$i"):8080"; done
}
lb_pid=""
start_haproxy() {  # start_haproxy N [RETRY_ON [LOG]]
  haproxy_config "$@" >"$work/haproxy.cfg"
  : >"$work/haproxy.log"
  haproxy -c -q -f "$work/haproxy.cfg"
  ip netns exec "$tag-lb" taskset -c "$lb_cpus" haproxy -db -f "$work/haproxy.cfg" >>"$work/haproxy.log" 2>&1 &
  lb_pid=$!
  other_pids+=("$lb_pid")
  wait_http "http://$lb_addr:8404/stats"
  # Every instance must be up before load starts.
  for _ in $(seq 100); do
    local up
    up=$(in_client curl -s "http://$lb_addr:8404/stats;csv" | awk -F, '$1=="wendlow" && $2 ~ /^s[0-9]/ && $18=="UP"' | wc -l)
    (( up == $1 )) && return 0
    sleep 0.1
  done
  echo "FAIL: HAProxy does not see $1 instances up" >&2
  exit 1
}
stop_haproxy() {
  kill -TERM "$lb_pid" 2>/dev/null || true
  wait "$lb_pid" 2>/dev/null || true
}
haproxy_stats() {  # the backend's rows: name status retries redispatches errors 5xx
  in_client curl -s "http://$lb_addr:8404/stats;csv" |
    awk -F, 'NR==1 { for (i = 1; i <= NF; i++) col[$i] = i }
             $1=="wendlow" { print $2, $col["status"], "retries=" $col["wretr"], "redispatched=" $col["wredis"],
                             "conn_errors=" $col["econ"], "resp_errors=" $col["eresp"], "aborted_by_instance=" $col["srv_abrt"],
                             "5xx=" $col["hrsp_5xx"] }'
}

# --- Load ------------------------------------------------------------------
cpu_ticks() {  # cpu_ticks PID...: their user+system ticks
  local total=0 pid
  for pid in "$@"; do
    [[ -r /proc/$pid/stat ]] || continue
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat")))
  done
  echo "$total"
}
run_wrk() {  # run_wrk CASES CONNECTIONS SECONDS: prints the RESULT line and wrk's CPU seconds
  local threads=$(( $2 < 4 ? $2 : 4 ))
  # bash's `times` gives the CPU time of the wrk it ran.
  WENDLOW_CASES=$1 in_client bash -c 'taskset -c "$1" wrk -t "$2" -c "$3" -d "$4s" --timeout 10s -s "$5" "$6"; times' _ \
    "$client_cpus" "$threads" "$2" "$3" "$root/scripts/scale_client.lua" "http://$lb_addr:8080/api/convert" \
    >"$work/wrk.out" 2>&1 || true
  local result
  result=$(grep '^RESULT' "$work/wrk.out") || { cat "$work/wrk.out" >&2; echo "FAIL: wrk gave no result" >&2; exit 1; }
  echo "$result client_cpu=$(tail -n 1 "$work/wrk.out" | awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }')"
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }
ticks_per_second=$(getconf CLK_TCK)
failures_total=0

say ""
say "server flags: ${server_args[*]:-none}"
placement="instance i pinned to core i-1 of $server_cpus, HAProxy (2 threads, leastconn) to $lb_cpus, wrk to $client_cpus"
[[ $pin == 1 ]] || placement="nothing pinned"
[[ $pin == 1 ]] || { lb_cpus=0-$(($(nproc --all) - 1)); client_cpus=$lb_cpus; }
say "load: wrk, 4 connections per instance, ${seconds} s per run; $placement;" \
  "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
say "(cpu ms/r: server CPU per correct reply; srv, lb, wrk: cores kept busy by the instances, HAProxy and wrk)"
say "$(printf '%-6s %3s %9s %8s %8s %8s %8s %8s %9s %6s %5s %5s %5s' body N 'req/s' 'p50 ms' 'p90 ms' 'p99 ms' 'p99.9' 'max ms' 'cpu ms/r' failed srv lb wrk)"
declare -A rps
idle_kb=$(awk '/VmRSS/ { print $2 }' "/proc/${server_pids[1]}/status")
for body in small large mix; do
  for instances in 1 2 4 8; do
    start_haproxy "$instances"
    connections=$((4 * instances))
    run_wrk "$work/$body.cases" "$connections" 2 >/dev/null  # warm-up
    before=$(cpu_ticks "${server_pids[@]}")
    lb_before=$(cpu_ticks "$lb_pid")
    result=$(run_wrk "$work/$body.cases" "$connections" "$seconds")
    after=$(cpu_ticks "${server_pids[@]}")
    lb_after=$(cpu_ticks "$lb_pid")
    stop_haproxy
    replies=$(field replies "$result")
    good=$(field good "$result")
    failed=$(( $(field bad "$result") + $(field connect "$result") + $(field read "$result") +
               $(field write "$result") + $(field timeout "$result") ))
    failures_total=$((failures_total + failed))
    rate=$(awk -v r="$replies" -v s="$(field seconds "$result")" 'BEGIN { printf "%.0f", r / s }')
    rps[$body,$instances]=$rate
    wall=$(field seconds "$result")
    cpu=$(awk -v t=$((after - before)) -v h="$ticks_per_second" -v g="$good" 'BEGIN { printf "%.2f", g ? t * 1000 / h / g : 0 }')
    busy() { awk -v t="$1" -v w="$wall" 'BEGIN { printf "%.1f", t / w }'; }
    srv_cores=$(busy "$(awk -v t=$((after - before)) -v h="$ticks_per_second" 'BEGIN { print t / h }')")
    lb_cores=$(busy "$(awk -v t=$((lb_after - lb_before)) -v h="$ticks_per_second" 'BEGIN { print t / h }')")
    say "$(printf '%-6s %3d %9s %8s %8s %8s %8s %8s %9s %6d %5s %5s %5s' "$body" "$instances" "$rate" "$(field p50 "$result")" \
      "$(field p90 "$result")" "$(field p99 "$result")" "$(field p999 "$result")" "$(field max "$result")" "$cpu" "$failed" \
      "$srv_cores" "$lb_cores" "$(busy "$(field client_cpu "$result")")")"
  done
  if [[ $body == small ]]; then small_hwm_kb=$(awk '/VmHWM/ { print $2 }' "/proc/${server_pids[1]}/status"); fi
  if [[ $body == large ]]; then large_hwm_kb=$(awk '/VmHWM/ { print $2 }' "/proc/${server_pids[1]}/status"); fi
done
for body in small large mix; do
  say "scaling $body: 1 -> 2: $(awk -v a="${rps[$body,1]}" -v b="${rps[$body,2]}" 'BEGIN { printf "%.2f", b / a }')x," \
    "1 -> 4: $(awk -v a="${rps[$body,1]}" -v b="${rps[$body,4]}" 'BEGIN { printf "%.2f", b / a }')x," \
    "1 -> 8: $(awk -v a="${rps[$body,1]}" -v b="${rps[$body,8]}" 'BEGIN { printf "%.2f", b / a }')x"
done
say "memory of instance 1: idle RSS $((idle_kb / 1024)) MB; peak RSS after the 31 KB runs $((small_hwm_kb / 1024)) MB," \
  "after the 1 MB runs $((large_hwm_kb / 1024)) MB (up to 4 requests in flight on it)"

# --- One instance under rising concurrency -----------------------------------
# The corpus in turn through one instance, with more and more requests in
# flight: where p99 passes 200 ms is the most one instance holds.
say ""
say "one instance, the corpus in turn, rising concurrency (${seconds} s each):"
say "$(printf '  %11s %9s %8s %8s %8s %6s' connections 'req/s' 'p50 ms' 'p99 ms' 'max ms' failed)"
start_haproxy 1
for connections in 4 16 64 256; do
  result=$(run_wrk "$work/mix.cases" "$connections" "$seconds")
  failed=$(( $(field bad "$result") + $(field connect "$result") + $(field read "$result") +
             $(field write "$result") + $(field timeout "$result") ))
  failures_total=$((failures_total + failed))
  rate=$(awk -v r="$(field replies "$result")" -v s="$(field seconds "$result")" 'BEGIN { printf "%.0f", r / s }')
  say "$(printf '  %11d %9s %8s %8s %8s %6d' "$connections" "$rate" "$(field p50 "$result")" "$(field p99 "$result")" \
    "$(field max "$result")" "$failed")"
done
stop_haproxy

# --- Memory per conversion ---------------------------------------------------
# A fresh instance 1 converts one diagram at a time, three times; its peak
# RSS less its RSS before is what one conversion of that size holds.
say ""
say "memory per conversion (fresh instance, one request at a time):"
for size in 1048576 8388608 33554432; do
  kill -TERM "${server_pids[1]}"; wait "${server_pids[1]}" 2>/dev/null || true
  start_server 1
  wait_http "http://$(server_addr 1):8080/healthz"
  python3 "$root/scripts/make_large_diagram.py" "$small_diagram" "$size" "$work/mem.gliffy" >/dev/null
  json_body "$work/mem.gliffy" "$work/mem.json"
  before_kb=$(awk '/VmRSS/ { print $2 }' "/proc/${server_pids[1]}/status")
  for _ in 1 2 3; do reference_reply "$work/mem.json" "$work/mem.reply"; done
  peak_kb=$(awk '/VmHWM/ { print $2 }' "/proc/${server_pids[1]}/status")
  say "  input $(stat -c %s "$work/mem.gliffy") bytes (body $(stat -c %s "$work/mem.json")), reply $(stat -c %s "$work/mem.reply") bytes:" \
    "RSS $((before_kb / 1024)) MB before, peak $((peak_kb / 1024)) MB;" \
    "$(awk -v p="$peak_kb" -v b="$before_kb" -v s="$(stat -c %s "$work/mem.gliffy")" 'BEGIN { printf "%.1f", (p - b) * 1024 / s }') bytes held per input byte"
done
rm -f "$work/mem.gliffy" "$work/mem.json" "$work/mem.reply"

# --- Faults under load -------------------------------------------------------
# fault_run LABEL RETRY_ON: N = 4 under the 31 KB load; instance 2 gets
# SIGTERM after a quarter of the run, instance 3 SIGKILL after half of it.
fault_run() {
  local label=$1 retry_on=$2
  for i in 2 3; do
    if ! kill -0 "${server_pids[$i]}" 2>/dev/null; then
      wait "${server_pids[$i]}" 2>/dev/null || true
      start_server "$i"
      wait_http "http://$(server_addr "$i"):8080/healthz"
    fi
  done
  start_haproxy 4 "$retry_on" log
  WENDLOW_CASES=$work/small.cases in_client taskset -c "$client_cpus" wrk -t 4 -c 16 -d "${fault_seconds}s" \
    --timeout 10s -s "$root/scripts/scale_client.lua" "http://$lb_addr:8080/api/convert" >"$work/wrk.out" 2>&1 &
  local wrk_pid=$!
  other_pids+=("$wrk_pid")
  sleep "$(awk -v s="$fault_seconds" 'BEGIN { print s / 4 }')"
  local t0=$SECONDS term_status
  kill -TERM "${server_pids[2]}"
  sleep "$(awk -v s="$fault_seconds" 'BEGIN { print s / 4 }')"
  # Reaped at once, so that the shell's note of the kill goes nowhere.
  { kill -KILL "${server_pids[3]}"; wait "${server_pids[3]}"; } 2>/dev/null || true
  wait "$wrk_pid" || true
  # The instance stopped with SIGTERM has had the rest of the run to finish.
  if kill -0 "${server_pids[2]}" 2>/dev/null; then
    term_status="still running $((SECONDS - t0)) s after SIGTERM"
  else
    wait "${server_pids[2]}" && term_status="exit status 0" || term_status="exit status $?"
  fi
  local result failed
  result=$(grep '^RESULT' "$work/wrk.out") || { cat "$work/wrk.out" >&2; exit 1; }
  failed=$(( $(field bad "$result") + $(field connect "$result") + $(field read "$result") +
             $(field write "$result") + $(field timeout "$result") ))
  say ""
  say "fault run ($label; HAProxy retry-on $retry_on), N = 4, ${fault_seconds} s, 16 connections:"
  say "  replies $(field replies "$result"), correct $(field good "$result"), failed $failed" \
    "(wrong status or bytes $(field bad "$result"), first wrong status $(field bad_status "$result")," \
    "socket errors connect $(field connect "$result") read $(field read "$result") write $(field write "$result")" \
    "timeout $(field timeout "$result")); p99 $(field p99 "$result") ms, max $(field max "$result") ms"
  say "  instance s2 after SIGTERM: $term_status; last log lines: $(tail -n 2 "$work/s2.log" | tr '\n' '|')"
  [[ "$term_status" == "exit status 0" ]] || checks_failed+=("$label: the instance stopped with SIGTERM did not exit 0")
  last_fault_failed=$failed
  haproxy_stats | sed 's/^/  haproxy: /' | tee -a "$report"
  stop_haproxy
  # HAProxy logs each request it answered: the instance, the status, how the
  # session ended (state: first letter who ended it, C client, S server, L
  # HAProxy itself; "-" nothing went wrong) and retries (+1: sent again to
  # another instance after a refused connection). A request whose instance
  # dropped its connection unanswered after it was sent gets no reply and
  # no line: HAProxy closes the client's connection, which wrk counts as a
  # read error, and counts it in the instance's response errors above.
  say "  requests HAProxy answered, by instance, status, state and retries:"
  grep '^request wendlow/' "$work/haproxy.log" | sed 's/^request wendlow\///' | sort | uniq -c |
    sed 's/^/   /' | tee -a "$report"
}
checks_failed=()
fault_run "retry only what never reached an instance" conn-failure
fault_run "also retry what an instance dropped unanswered" "conn-failure empty-response response-timeout"
# A conversion may be sent again, so with every retry on nothing may fail.
(( last_fault_failed == 0 )) || checks_failed+=("$last_fault_failed requests failed although HAProxy retries them all")
(( failures_total == 0 )) || checks_failed+=("$failures_total requests failed in runs without faults")

say ""
say "load runs: $failures_total failed requests in all"
for c in "${checks_failed[@]}"; do say "FAIL: $c"; done
[[ ${#checks_failed[@]} == 0 ]]
