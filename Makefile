# make run ARGS="file.mp4 song.mp3"   build and start Quivera with those files
# make test                           build everything and run the tests in the headless rig
# make package                        build the Debian package build/quivera_VERSION_ARCH.deb
# make clean                          remove the build folder
#
# Both install what is missing from Debian first (tools/install-deps.sh), so they work
# on a fresh Debian 12 machine.

BUILD_DIR ?= build
JOBS := $(shell nproc 2>/dev/null || echo 2)
# Tests that play real media share the machine and one sound server; more than four at
# once buys nothing and makes deadlines tight on small machines.
TEST_JOBS ?= $(shell n=$(JOBS); [ $$n -gt 4 ] && n=4; echo $$n)
# Default per-test limit; each test may set its own (quivera_add_qtest TIMEOUT).
TEST_TIMEOUT ?= 300
CMAKE_ARGS ?=
ARGS ?=

.PHONY: all deps configure build run test package clean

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

# One X display per parallel test (tools/rig.sh, tools/on-display.sh).
test: build
	RIG_DISPLAYS=$(TEST_JOBS) bash tools/rig.sh sh -c 'exec ctest --test-dir $(BUILD_DIR) \
		--output-on-failure -j $(TEST_JOBS) --timeout $(TEST_TIMEOUT) \
		--resource-spec-file "$$RIG_RESOURCE_SPEC"' 

package: build
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR)
