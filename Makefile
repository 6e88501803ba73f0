# The two commands of the README. Everything they need is installed by
# scripts/install-deps.sh first, so they work on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest -j $(JOBS) --output-on-failure --timeout 120

clean:
	rm -rf $(BUILD_DIR)

# Runs the server on the embedded default installation (training mode).
.PHONY: run
run: build
	@scripts/run-default-server.sh $(BUILD_DIR)

# Runs every benchmark in full: a table here and $(BUILD_DIR)/bench/results.json.
.PHONY: bench
bench: build
	@bench/run-benchmarks.sh $(BUILD_DIR)

# Fuzzes each request parser for FUZZ_SECONDS (ten minutes by default), all
# four side by side; the inputs found are kept in $(BUILD_DIR)/fuzz-runs for
# the next run. `make test` runs each for a short while only.
FUZZ_SECONDS ?= 600
.PHONY: fuzz
fuzz: build
	@tests/fuzz/run_fuzzers.sh $(BUILD_DIR)/fuzz $(BUILD_DIR)/fuzz-runs $(FUZZ_SECONDS)
