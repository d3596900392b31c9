# make run: install what is missing, build the Release service, serve on :8080.
# make test: install, build, run every test (Release, then ASan+UBSan).
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build build-asan run test test-release test-asan bench load-test clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWENDLOW_SANITIZE=ON -DWENDLOW_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

TABLE := java/gliffy/importer/gliffyTranslation.properties

# Serves with the shipped translation table unless the deployment has its own.
run: build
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
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done
	@WENDLOW_BENCH_DEPS=1 bash scripts/install-deps.sh
	@bash bench/http_goals.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# 200 clients posting conversions for 30 s beside 1,000 idle connections (loopback).
load-test: build
	./$(BUILD)/tests/server/server_load_test
