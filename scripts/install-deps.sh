#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the service need.
# Idempotent and quiet when everything is already present.
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config python3
  libre2-dev libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev libcli11-dev libsimdjson-dev
  clang-format curl ca-certificates nodejs npm
)
# What `make bench` measures the service against: nginx serves the anchor,
# wrk makes the load.
if [[ "${WENDLOW_BENCH_DEPS:-0}" == "1" ]]; then
  packages+=(wrk nginx-light jq)
fi
if [[ "${WENDLOW_BROWSER:-1}" == "1" ]]; then
  packages+=(chromium chromium-driver)
fi
# --fuzz: a clang with libFuzzer that compiles the library's C++23 (clang 16
# still lacks the concepts level that libstdc++ 12 asks for std::expected).
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang-19 libclang-rt-19-dev)
fi
# --deploy: what the static build, the image, the scale test and the
# manifest check need beyond the rest; make test needs none of it.
if [[ "${1:-}" == "--deploy" ]]; then
  packages+=(libc6-dev buildah podman runc uidmap haproxy wrk iproute2 python3-yaml python3-kubernetes)
fi

missing=()
for p in "${packages[@]}"; do
  # npm ships inside some nodejs builds; a working command counts as present.
  if [[ "$p" == npm ]] && command -v npm >/dev/null 2>&1; then continue; fi
  if [[ "$p" == nodejs ]] && command -v node >/dev/null 2>&1; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ "$(id -u)" != "0" ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
if ! $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
  # The browser is optional: the browser test skips without it.
  rest=()
  for p in "${missing[@]}"; do [[ "$p" == chromium* ]] || rest+=("$p"); done
  [[ ${#rest[@]} -eq 0 ]] || $sudo apt-get install -y -qq --no-install-recommends "${rest[@]}" >/dev/null
  echo "Note: chromium could not be installed; the browser test will skip." >&2
fi
