# make run: install what is missing, build the Release service, serve on :8080.
# make test: install, build, run every test (Release, then ASan+UBSan).
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
STATIC_BUILD ?= build-static
IMAGE ?= localhost/wendlow:latest
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build build-asan run test test-release test-asan bench load-test attack-test soak clean \
        deploy-deps static image image-test scale-test manifests manifests-check

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWENDLOW_SANITIZE=ON -DWENDLOW_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	./$(BUILD)/wendlow-server

test-release: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -LE no-sanitize

# Release first, then the sanitizer build; the output ends with ctest's summary.
test: test-release test-asan

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(STATIC_BUILD) build-image

# 200 clients posting conversions for 30 s beside 1,000 idle connections (loopback).
load-test: build
	./$(BUILD)/tests/server/server_load_test

# Attacks on the built server: 15,000 slow and idle connections, running out
# of files, a 2 GB body, 25 concurrent 400 MB bodies (about two minutes).
attack-test: build
	./$(BUILD)/tests/server/server_attack_tests

# A 10-minute mixed soak of the Release server; memory must come back after.
soak: build
	./$(BUILD)/tests/server/server_soak

# Deployment: static programs, the image, several instances behind HAProxy,
# the orchestrator's manifests. None of it is part of make test.
deploy-deps:
	@bash scripts/install-deps.sh --deploy

# Fully static wendlow-server (and wendlow, where the CLI target exists).
static: deploy-deps
	@cmake -S . -B $(STATIC_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDLOW_STATIC=ON \
	  -DBUILD_TESTING=OFF -DWENDLOW_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(STATIC_BUILD) -j $(JOBS)
	@for p in $$(find $(STATIC_BUILD) -maxdepth 3 -type f \( -name wendlow-server -o -name wendlow \) -perm -u+x); do \
	  file "$$p"; ldd "$$p" 2>&1 | sed 's/^/  ldd: /'; done

# The image FROM scratch, built offline from the static programs.
image: static
	@bash scripts/build_image.sh $(STATIC_BUILD) $(IMAGE)

# The image run with podman answers byte for byte as the local server does.
image-test: image build
	@bash scripts/image_test.sh $(IMAGE) $(BUILD)/wendlow-server

# N = 1, 2, 4, 8 instances behind HAProxy in network namespaces, then faults.
scale-test: static
	@bash scripts/scale_test.sh $(STATIC_BUILD)/wendlow-server

# The ConfigMap is rendered from the shipped table; the check runs offline
# against Debian's Kubernetes API models (/usr/bin/python3: Debian's modules).
manifests:
	@if [ -f data/gliffyTranslation.properties ]; then \
	  /usr/bin/python3 scripts/render_configmap.py data/gliffyTranslation.properties deploy/kubernetes/configmap.yaml; \
	else echo "no data/gliffyTranslation.properties: deploy/kubernetes/configmap.yaml left as it is"; fi

manifests-check: deploy-deps
	@/usr/bin/python3 scripts/check_manifests.py deploy/kubernetes
	@/usr/bin/python3 scripts/check_manifests.py --self-test deploy/kubernetes
