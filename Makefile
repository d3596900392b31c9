# make run: install what is missing, build the Release service, serve on :8080.
# make test: install, build, run every test (Release, then ASan+UBSan).
# make fuzz FUZZ_SECONDS=N: build the libFuzzer targets with clang, run each N s.
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1

.PHONY: all deps build build-asan run test test-release test-asan bench load-test clean fuzz fuzz-build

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
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

# libFuzzer targets under ASan and UBSan, built with clang apart from the rest.
fuzz-build:
	@bash scripts/install-deps.sh --fuzz
	@cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Each target for FUZZ_SECONDS, from the seeds in fuzz/corpus/<name>; what it
# finds is kept in $(FUZZ_BUILD)/corpus/<name>, a crash input in $(FUZZ_BUILD)/.
fuzz: fuzz-build
	@bash scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# 200 clients posting conversions for 30 s beside 1,000 idle connections (loopback).
load-test: build
	./$(BUILD)/tests/server/server_load_test
