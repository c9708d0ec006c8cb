# make run ARGS="file.mp4 song.mp3"   build and start Quivera with those files
# make test                           build everything and run every test in the headless rig:
#                                     test-plain, then test-sanitizers
# make test-plain                     the whole suite on the normal build
# make test-sanitizers                the store, engine, random-use and hostile-media tests
#                                     again, built with AddressSanitizer and UBSan
# make package                        build the Debian package build/quivera_VERSION_ARCH.deb
# make clean                          remove the build folders
# make bench                          benchmarks against the bare engine -> docs/benchmarks.md
# make bench-quick                    the same, two rounds (development; build/benchmarks-quick.md)
# make bench-gaps                     only the main thread's event-loop gaps (bench/gaps) -> their
#                                     section of docs/benchmarks.md; GAPS_BEFORE=OTHER_BUILD adds
#                                     that build's bench_gaps as "before" (build it there first)
# make bench-memory                   memory while switching files, before (glibc's allocator as
#                                     it comes) and now -> docs/benchmarks-switching.md and .svg
# make bench BENCH_ARGS="--launch-only --runs 25 --compare OTHER_BUILD"
#                                     only the launches, this build against another, printed
# make bench BENCH_ARGS="--play-only --runs 7 --compare OTHER_BUILD"
#                                     only the CPU to play the clip, the same way
# make bench BENCH_ARGS="--after-end-only --runs 5"
#                                     only the CPU once the clip has ended, floor and Quivera
# make bench BENCH_ARGS="--fast-only" only the CPU while playing at 2×, printed
#
# Both install what is missing from Debian first (tools/install-deps.sh), so they work
# on a fresh Debian 12 machine.

BUILD_DIR ?= build
# The sanitizer build: its own tree, only the tests labelled "sanitizers" and what they need.
SANITIZE_DIR ?= build-sanitize
JOBS := $(shell nproc 2>/dev/null || echo 2)
# Tests that play real media share the machine and one sound server; more than four at
# once buys nothing and makes deadlines tight on small machines.
TEST_JOBS ?= $(shell n=$(JOBS); [ $$n -gt 4 ] && n=4; echo $$n)
# Default per-test limit; each test may set its own (quivera_add_qtest TIMEOUT).
TEST_TIMEOUT ?= 300
CMAKE_ARGS ?=
ARGS ?=

.PHONY: all deps configure build run test test-plain test-sanitizers package clean bench bench-quick bench-memory \
	bench-gaps

all: build

deps:
	bash tools/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_ARGS)

configure: deps
	@$(MAKE) --no-print-directory $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/quivera $(ARGS)

# Everything CI runs: the whole suite, then the sanitizer build's part of it.
test:
	@$(MAKE) --no-print-directory test-plain
	@$(MAKE) --no-print-directory test-sanitizers

# One X display per parallel test (tools/rig.sh, tools/on-display.sh).
test-plain: build
	RIG_DISPLAYS=$(TEST_JOBS) bash tools/rig.sh bash tools/ctest-in-rig.sh $(BUILD_DIR) \
		-j $(TEST_JOBS) --timeout $(TEST_TIMEOUT)

$(SANITIZE_DIR)/build.ninja:
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DQUIVERA_SANITIZE=address+undefined $(CMAKE_ARGS)

test-sanitizers: deps
	@$(MAKE) --no-print-directory $(SANITIZE_DIR)/build.ninja
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target sanitizer_tests
	RIG_DISPLAYS=$(TEST_JOBS) bash tools/rig.sh bash tools/ctest-in-rig.sh $(SANITIZE_DIR) \
		-L sanitizers -j $(TEST_JOBS) --timeout $(TEST_TIMEOUT)

package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Benchmarks run at a slightly raised priority where that is allowed: the machine may be shared.
BENCH_NICE := $(shell nice -n -5 true 2>/dev/null && echo nice -n -5)
BENCH_ARGS ?=
GAPS_BEFORE ?=

bench: build
	bash tools/install-deps.sh bench
	$(BENCH_NICE) bash tools/rig.sh python3 bench/run.py --build $(BUILD_DIR) $(BENCH_ARGS)

bench-quick: build
	bash tools/install-deps.sh bench
	$(BENCH_NICE) bash tools/rig.sh python3 bench/run.py --build $(BUILD_DIR) --quick $(BENCH_ARGS)

bench-gaps: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target bench_gaps
	bash tools/install-deps.sh bench
	$(BENCH_NICE) bash tools/rig.sh python3 bench/run.py --build $(BUILD_DIR) --gaps-only \
		$(if $(GAPS_BEFORE),--gaps-before $(GAPS_BEFORE)) $(BENCH_ARGS)

# "Before": the same source with glibc's allocator left as it comes, in a build of its own
# (only the program).
MEMORY_BEFORE_DIR ?= $(BUILD_DIR)-memory-before

bench-memory: build
	bash tools/install-deps.sh bench
	cmake -S . -B $(MEMORY_BEFORE_DIR) -G Ninja -DQUIVERA_TUNE_MALLOC=OFF $(CMAKE_ARGS)
	cmake --build $(MEMORY_BEFORE_DIR) -j $(JOBS) --target quivera
	python3 bench/run.py --build $(BUILD_DIR) --media-only
	$(BENCH_NICE) python3 bench/switching.py --build $(BUILD_DIR) \
		--program before=$(MEMORY_BEFORE_DIR) $(BENCH_ARGS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(MEMORY_BEFORE_DIR)
