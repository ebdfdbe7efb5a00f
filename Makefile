# The two commands of the README, plus a few conveniences.
#   make run    install what is needed, build, start the application
#   make test   install what is needed, build, run every test
#   make bench  build and run the benchmarks at full size
#   make test-whole  run every area's test program whole, shuffled
BUILD ?= build
JOBS  ?= $(shell nproc)
# Tests mostly wait (on timers, pages, the sound server), so they run two to
# a core; sixteen at most, each web test holds a few hundred MiB.
TEST_JOBS ?= $(shell n=$$(( $$(nproc) * 2 )); [ $$n -gt 16 ] && n=16; echo $$n)
CMAKE_FLAGS ?=
# The order of the whole-program runs; another seed tries other orders.
WHOLE_SEED ?= 12345

.PHONY: all deps configure build run test test-whole bench clean

all: build

deps:
	scripts/install-deps

configure:
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS); fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	$(BUILD)/bin/vesklore

test: deps build
	scripts/test-env ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS) --timeout 900 --repeat until-pass:2
	VESK_WHOLE_JOBS=$(TEST_JOBS) scripts/run-whole $(BUILD) $(WHOLE_SEED)

test-whole: deps build
	VESK_WHOLE_JOBS=$(TEST_JOBS) scripts/run-whole $(BUILD) $(SEED)

bench: deps build
	cmake --build $(BUILD) --target bench

clean:
	rm -rf $(BUILD)
