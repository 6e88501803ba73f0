# The two commands of the README. Everything they need is installed by
# scripts/install-deps.sh first, so they work on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# The tests mostly wait for programs and peers: twice as many run at once as
# there are jobs (the suite passes so on a machine whose every core is busy).
TEST_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))

.PHONY: deps configure build test clean

deps:
	@scripts/install-deps.sh

# Debug information of the code under test: full by default, for stepping
# through it; CI (.ci/run) takes line tables only (-g1), the same machine code
# built in two thirds of the time, which stack traces still name the lines of.
DEBUG_INFO ?= -g
# UNITY=ON compiles each library's files a few to a unit (CI's cold build:
# the headers they share are parsed once per unit); off, a change recompiles
# only its own file.
UNITY ?= OFF

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLEN_UNITY=$(UNITY) \
	  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 $(DEBUG_INFO) -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 $(DEBUG_INFO) -DNDEBUG" >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# A test's bound catches a hang, not a slow machine: beside a load on every
# core the longest kill tests take a few minutes.
test: build
	@cd $(BUILD_DIR) && ctest -j $(TEST_JOBS) --output-on-failure --timeout 300

clean:
	rm -rf $(BUILD_DIR)

# The tests that start real programs as processes of their own, each run
# twice more (CI, after `make test`): a test that races the programs it starts
# fails here rather than on a user's machine.
.PHONY: test-real-programs
test-real-programs: build
	@cd $(BUILD_DIR) && ctest -L real_programs --repeat until-fail:2 -j $(JOBS) --output-on-failure --timeout 300

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer in
# a folder of its own, leak detection on (tests/sanitize/), and the fuzz
# targets' short runs. -O1 and line tables only: quicker to build, and the
# reports still name the lines.
SANITIZE_DIR ?= build-sanitize
# What every sanitizer's build folder is configured with.
SANITIZER_BUILD = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLEN_UNITY=$(UNITY) \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
.PHONY: configure-sanitize test-sanitize

configure-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DQUORLEN_SANITIZE=ON $(SANITIZER_BUILD) >/dev/null

test-sanitize: configure-sanitize
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@tests/sanitize/ctest.sh $(SANITIZE_DIR) -j $(JOBS) --output-on-failure --timeout 300

# CI's share of it: only the tests of the units that read outside input and
# store data, each folder built with what its tests need, so that CI stays
# inside its time on two cores. The fuzz targets (a clang build of their own
# of the request readers) are left to test-sanitize and fuzz.
SANITIZE_UNITS ?= tests/server_intake tests/common/store tests/common/crypto \
  tests/common/settings tests/KDRCom/messages tests/FZCom/messages
.PHONY: test-sanitize-units
test-sanitize-units: configure-sanitize
	@cmake --build $(SANITIZE_DIR) -j $(JOBS) --target $(addsuffix /all,$(SANITIZE_UNITS))
	@for unit in $(SANITIZE_UNITS); do \
	  tests/sanitize/ctest.sh $(SANITIZE_DIR) --test-dir $$unit -j $(JOBS) --output-on-failure --timeout 300 || exit 1; done

# The server's request loop, window and stop tests and the link programs'
# ends built with ThreadSanitizer in a folder of its own
# (cmake/QuorlenThreadSanitize.cmake names them), with the settings and the
# suppressions of tests/tsan/: only the test programs of those tests and the
# programs they start are built. The reports of every program a test starts
# are collected and fail the run (tests/tsan/ctest.sh). -O1 and line tables
# only, as the sanitizer build.
TSAN_DIR ?= build-tsan
.PHONY: configure-tsan test-tsan

configure-tsan: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DQUORLEN_TSAN=ON $(SANITIZER_BUILD) >/dev/null

test-tsan: configure-tsan
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target server_shell_tsan_tests linkservers_support_tsan_tests
	@tests/tsan/ctest.sh $(TSAN_DIR) -L tsan -j $(JOBS) --output-on-failure --timeout 600

# The programs, their helpers and the libraries they load, without the tests:
# all that the runs below need.
.PHONY: programs
programs: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target quorlen_programs

# Runs the server on the embedded default installation (training mode).
.PHONY: run
run: programs
	@scripts/run-default-server.sh $(BUILD_DIR)

# The same with the first processor as the credit-card processor, dialled
# over the simulated modem to its simulated host, in a root of its own (not
# training mode). `make run-sim GIFT=web` reaches the gift-card processor
# over HTTPS at its simulated query interface first, the modem as back-up;
# `make run-sim LINK=ip` reaches the first processor's simulated host over
# its IP link with TLS first (the peers' test CA), the modem as back-up.
.PHONY: run-sim
run-sim: programs
	@scripts/run-default-server.sh --sim $(if $(filter web,$(GIFT)),--gift-web) $(if $(filter ip,$(LINK)),--ip) $(BUILD_DIR)

# The same with EFSNet as the credit-card and gift-card processor against the
# simulated EFSNet service, in a root of its own (not training mode).
.PHONY: run-sim-efsnet
run-sim-efsnet: programs
	@scripts/run-default-server.sh --sim-efsnet $(BUILD_DIR)

# The Debian package of the build (quorlen_<version>_<arch>.deb in
# $(BUILD_DIR)); the README's Install section says how to install it.
.PHONY: package
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

# Runs every benchmark: a table here and $(BUILD_DIR)/bench/results.json.
# Builds only the benchmarks and the programs they start. BENCH_LONG=1 runs
# the detail report at its full size and the drain at all its sizes too
# (most of an hour a run of the detail report alone).
BENCH_LONG ?= 0
.PHONY: bench
bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target quorlen_benchmarks
	@BENCH_LONG=$(BENCH_LONG) bench/run-benchmarks.sh $(BUILD_DIR)

# Fuzzes each request parser for FUZZ_SECONDS (ten minutes by default), all
# four side by side; the inputs found are kept in $(SANITIZE_DIR)/fuzz-runs for
# the next run. `make test-sanitize` runs each for a short while only.
FUZZ_SECONDS ?= 600
.PHONY: fuzz
fuzz: configure-sanitize
	@cmake --build $(SANITIZE_DIR) -j $(JOBS) --target quorlen_fuzz_build
	@tests/fuzz/run_fuzzers.sh $(SANITIZE_DIR)/fuzz $(SANITIZE_DIR)/fuzz-runs $(FUZZ_SECONDS)
