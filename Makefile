# make run: install what is missing, build the Release service, serve on :8080.
# make test: install, build, run every test (Release, then ASan+UBSan).
# make format / make check-format: apply / check clang-format on the C++ files.
# make fuzz FUZZ_SECONDS=N: build the libFuzzer targets with clang, run each N s.
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
STATIC_BUILD ?= build-static
IMAGE ?= localhost/wendlow:latest
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Warnings stop the build; `make run WERROR=OFF` builds anyway.
WERROR ?= ON
# The project's C++ files; the test data holds C++ only as fixtures.
FORMAT_FILES = $(shell find wendlow cmd tests bench -path tests/data -prune -o \
                 -path '*/node_modules' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1

.PHONY: all deps configure build build-asan run test test-release test-asan bench load-test attack-test soak clean \
        format check-format fuzz fuzz-build deploy-deps static image image-test scale-test manifests manifests-check

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDLOW_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWENDLOW_SANITIZE=ON -DWENDLOW_BENCH=OFF -DWENDLOW_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

TABLE := java/gliffy/importer/gliffyTranslation.properties

# Builds the service alone, not the tests and benchmarks, and serves with the
# shipped translation table unless the deployment has its own.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target wendlow-server
	@if [ ! -e $(TABLE) ] && [ ! -L $(TABLE) ]; then mkdir -p $(dir $(TABLE)) && \
	  cp -n data/gliffyTranslation.properties $(TABLE) && \
	  echo "Translation table: copied data/gliffyTranslation.properties to $(TABLE)"; fi
	./$(BUILD)/wendlow-server

test-release: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -LE no-sanitize

# Release first, then the sanitizer build; the output ends with ctest's summary.
test: test-release test-asan

# In-process benchmarks with their goals, then the HTTP goals (needs wrk and nginx).
bench: build
	@for b in $(BUILD)/bench/*_bench; do if [ -x "$$b" ]; then "$$b" || exit 1; fi; done
	@bash bench/cli_bench.sh $(BUILD)/wendlow
	@WENDLOW_BENCH_DEPS=1 bash scripts/install-deps.sh
	@bash bench/http_goals.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(STATIC_BUILD) build-image

# libFuzzer targets under ASan and UBSan, built with clang apart from the rest.
fuzz-build:
	@bash scripts/install-deps.sh --fuzz
	@cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Each target for FUZZ_SECONDS, from the seeds in fuzz/corpus/<name>; what it
# finds is kept in $(FUZZ_BUILD)/corpus/<name>, a crash input in $(FUZZ_BUILD)/.
fuzz: fuzz-build
	@bash scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

format: deps
	@clang-format -i $(FORMAT_FILES)

check-format: deps
	@clang-format --dry-run --Werror $(FORMAT_FILES)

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
	@simdjson=$$(bash scripts/fetch_static_sources.sh $(STATIC_BUILD)/sources) && \
	cmake -S . -B $(STATIC_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDLOW_STATIC=ON \
	  -DWENDLOW_SIMDJSON_SOURCE="$$simdjson" -DBUILD_TESTING=OFF -DWENDLOW_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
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
