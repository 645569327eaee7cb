# make run   - build, then run the demo game
# make test  - build, then run every test
# make bench - build, then run the benchmarks
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all setup configure build run test test-sanitize bench soak docs clean

all: build

setup:
	@tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run_demo.sh $(BUILD)/ember examples/demo

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: setup
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DEMBER_SANITIZE=ON -DEMBER_BUILD_BENCH=OFF > /dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 ctest --output-on-failure -j $(JOBS) -E '^e2e\.'

bench: build
	@tools/bench.sh $(BUILD)

# A long headless run of a game that uses every subsystem, then memcheck.
soak: build
	@tools/soak.sh $(BUILD)/ember $(or $(FRAMES),100000) $(or $(VFRAMES),300)

# Regenerates the script API reference from the registry.
docs: build
	@$(BUILD)/ember --api > docs/api.md

clean:
	rm -rf $(BUILD)
