#!/usr/bin/env bash
# Runs the image with podman and checks that it answers every corpus diagram
# byte for byte as the local server does.
#   scripts/image_test.sh IMAGE LOCAL_SERVER_BINARY
# The container and the local server each get a network namespace of their
# own holding only a loopback interface, so both serve port 8080 and no
# traffic leaves them. Exit status 77 (with a SKIP line) where this machine
# cannot run containers.
set -euo pipefail
image=$1
local_server=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
# The corpus sits beside the repository (or beside the folder of work trees).
corpus_dir=${WENDLOW_CORPUS_DIR:-}
for d in "$root/../shared/corpus" "$root/../../shared/corpus"; do
  [[ -z "$corpus_dir" && -d "$d" ]] && corpus_dir=$d
done
corpus=$corpus_dir/gliffy
table=$root/data/gliffyTranslation.properties
tag=wimg$$
work=$(mktemp -d)
container=""

skip() { echo "SKIP: image test: $*"; exit 77; }

cleanup() {
  [[ -n "$container" ]] && podman rm -f -t 0 "$container" >/dev/null 2>&1 || true
  [[ -n "${local_pid:-}" ]] && kill "$local_pid" 2>/dev/null && wait "$local_pid" 2>/dev/null || true
  ip netns del "$tag-img" 2>/dev/null || true
  ip netns del "$tag-local" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

[[ -d "$corpus" ]] || { echo "FAIL: no corpus (set WENDLOW_CORPUS_DIR)" >&2; exit 1; }
command -v podman >/dev/null || skip "podman is not installed (scripts/install-deps.sh --deploy)"
[[ "$(id -u)" == 0 ]] || skip "network namespaces need root"
podman image exists "$image" || skip "no image $image (make image)"

# crun cannot run under a hybrid cgroup v1 hierarchy; runc can.
runtime=()
if [[ "$(stat -fc %T /sys/fs/cgroup)" != cgroup2fs ]]; then
  command -v runc >/dev/null || skip "cgroup v1 here and runc is not installed"
  runtime=(--runtime runc)
fi
# Limits the container may not raise above this process's own.
limits=(--ulimit "nofile=$(ulimit -Hn):$(ulimit -Hn)" --ulimit nproc=8192:8192)

for ns in "$tag-img" "$tag-local"; do
  ip netns add "$ns"
  ip -n "$ns" link set lo up
done

# The container's server.
# Confined as the Deployment confines it: read-only, no capabilities.
container=$(podman run -d "${runtime[@]}" "${limits[@]}" --network "ns:/run/netns/$tag-img" \
  --read-only --cap-drop ALL --security-opt no-new-privileges \
  "$image" 2>"$work/podman.err") || skip "podman cannot start a container here: $(tail -1 "$work/podman.err")"

# The local server, in a working directory holding the same table.
mkdir -p "$work/local/java/gliffy/importer"
[[ -f "$table" ]] && cp "$table" "$work/local/java/gliffy/importer/"
(cd "$work/local" && exec ip netns exec "$tag-local" "$local_server") 2>"$work/local.log" &
local_pid=$!

wait_ready() {
  for _ in $(seq 100); do
    ip netns exec "$1" curl -s -o /dev/null http://127.0.0.1:8080/ && return 0
    sleep 0.1
  done
  echo "FAIL: the server in $1 did not answer" >&2
  return 1
}
wait_ready "$tag-img" || { podman logs "$container" >&2; exit 1; }
wait_ready "$tag-local" || { cat "$work/local.log" >&2; exit 1; }

post() {  # post NAMESPACE JSON_BODY_FILE OUTPUT
  ip netns exec "$1" curl -s -o "$3" -w '%{http_code}' -H 'Content-Type: application/json' \
    --data-binary @"$2" http://127.0.0.1:8080/api/convert
}
upload() {  # upload NAMESPACE FILE OUTPUT
  ip netns exec "$1" curl -s -o "$3" -w '%{http_code}' -F "file=@$2" http://127.0.0.1:8080/convert
}

compared=0 failed=0
for f in "$corpus"/*.gliffy; do
  python3 -c 'import json,sys; sys.stdout.write(json.dumps({"data": open(sys.argv[1], encoding="utf-8").read()}))' \
    "$f" >"$work/body.json"
  a=$(post "$tag-img" "$work/body.json" "$work/image.out")
  b=$(post "$tag-local" "$work/body.json" "$work/local.out")
  if [[ "$a" != "$b" ]] || ! cmp -s "$work/image.out" "$work/local.out"; then
    echo "DIFFERENT: $(basename "$f") (image $a, local $b)"
    failed=$((failed + 1))
  fi
  compared=$((compared + 1))
done
# The upload route once, with the 31 KB diagram: the download itself.
sample=$corpus/ylpitseleh__Goal-Calendar__Diagram.gliffy
a=$(upload "$tag-img" "$sample" "$work/image.drawio")
b=$(upload "$tag-local" "$sample" "$work/local.drawio")
if [[ "$a" != 200 || "$b" != 200 ]] || ! cmp -s "$work/image.drawio" "$work/local.drawio"; then
  echo "DIFFERENT: upload of $(basename "$sample") (image $a, local $b)"
  failed=$((failed + 1))
fi
grep -q '<mxfile' "$work/image.drawio" || { echo "FAIL: the upload reply is no mxfile"; failed=$((failed + 1)); }
compared=$((compared + 1))

# The CLI in the image, where it has one, writes what the upload returns.
if podman run --rm "${runtime[@]}" "${limits[@]}" --network none --entrypoint /usr/local/bin/wendlow \
     "$image" --version >/dev/null 2>&1; then
  podman run --rm -i "${runtime[@]}" "${limits[@]}" --network none --read-only --cap-drop ALL \
    --entrypoint /usr/local/bin/wendlow "$image" - -o - <"$sample" >"$work/cli.drawio" 2>"$work/cli.err" || true
  if ! cmp -s "$work/cli.drawio" "$work/local.drawio" || [[ -s "$work/cli.err" ]]; then
    echo "DIFFERENT: the image's wendlow on $(basename "$sample"): $(head -c 300 "$work/cli.err")"
    failed=$((failed + 1))
  fi
  compared=$((compared + 1))
else
  echo "image test: the image has no wendlow CLI; only the server compared"
fi

echo "image test: $compared replies compared with the local server, $((compared - failed)) identical"

# Stopped as an orchestrator stops it: SIGTERM to the server, which is the
# container's first process, then a clean exit well within the grace period.
started=$(date +%s.%N)
podman stop -t 40 "$container" >/dev/null
stopped=$(date +%s.%N)
status=$(podman inspect --format '{{.State.ExitCode}}' "$container")
took=$(awk -v a="$started" -v b="$stopped" 'BEGIN { printf "%.1f", b - a }')
compared=$((compared + 1))
if [[ "$status" == 0 ]] && awk -v t="$took" 'BEGIN { exit !(t < 30) }'; then
  echo "image test: podman stop: exit status $status after $took s"
else
  echo "FAIL: podman stop: exit status $status after $took s"
  podman logs "$container" 2>&1 | tail -n 3
  failed=$((failed + 1))
fi

echo "$((compared - failed)) passed, $failed failed"
[[ $failed == 0 ]]
