# make run   - build, then run the demo game
# make test  - build, then run every test
# make check - the inner loop: build the engine and the unit programs, then run
#              the quick tests (ctest -L quick: unit, scripts, docs)
# make bench - build, then run the benchmarks
# make fuzz  - build the fuzz targets with clang and libFuzzer, run each for
#              FUZZ_SECONDS (findings go to build-fuzz/findings/)
# make web  - the browser build: build-web/ember.js, ember.wasm and the page
#              (installs emscripten and Chromium, builds the libraries once)
# make windows - the Windows build: build-windows/ember.exe (installs mingw-w64
#              and Wine, builds the libraries once)
# EMBER_LUA=puc builds with PUC Lua 5.1 instead of LuaJIT (make test EMBER_LUA=puc),
# in build folders of its own so the two never mix.
# EMBER_THREADS=OFF builds the host without threads of its own (make test EMBER_THREADS=OFF),
# in the same build folder: the next make without it builds them in again.
EMBER_LUA ?= luajit
EMBER_THREADS ?= ON
BUILD ?= $(if $(filter puc,$(EMBER_LUA)),build-puc,build)
SANITIZE_BUILD := build-sanitize$(if $(filter puc,$(EMBER_LUA)),-puc)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
# Every fuzz/fuzz_<target>.cpp is a target (fuzz/CMakeLists.txt finds them the same way).
FUZZ_TARGETS ?= $(patsubst fuzz/fuzz_%.cpp,%,$(sort $(wildcard fuzz/fuzz_*.cpp)))

.PHONY: all setup configure build run test check test-sanitize bench soak fuzz docs web windows windows-tests clean

all: build

setup:
	@tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEMBER_BUILD_TESTS=ON -DEMBER_BUILD_BENCH=ON \
	  -DEMBER_LUA=$(EMBER_LUA) -DEMBER_THREADS=$(EMBER_THREADS) -DEMBER_WERROR=$(if $(WERROR),ON,OFF) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the host program and what it links: no test libraries, no test builds.
# The build folder remembers whether tests were configured, so a later
# `make test` in the same folder adds them without rebuilding the engine.
run:
	@tools/setup.sh run
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEMBER_LUA=$(EMBER_LUA) -DEMBER_THREADS=$(EMBER_THREADS) \
	  $$(grep -q '^EMBER_BUILD_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || echo -DEMBER_BUILD_TESTS=OFF -DEMBER_BUILD_BENCH=OFF) > /dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target ember
	@tools/run_demo.sh $(BUILD)/ember examples/demo

# The browser and Windows builds too, which the web and Windows tests play
# against this one.
test: build web windows-tests
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Builds only what the quick tests run (the CMake target ember_quick).
check: configure
	@cmake --build $(BUILD) -j $(JOBS) --target ember_quick
	@cd $(BUILD) && ctest -L quick --output-on-failure -j $(JOBS)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: setup
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DEMBER_SANITIZE=ON -DEMBER_BUILD_BENCH=OFF \
	  -DEMBER_LUA=$(EMBER_LUA) -DEMBER_WERROR=$(if $(WERROR),ON,OFF) > /dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 ctest --output-on-failure -j $(JOBS) -E '^e2e\.'

bench: build
	@tools/bench.sh $(BUILD)

# A long headless run of a game that uses every subsystem, then memcheck.
soak: build
	@tools/soak.sh $(BUILD)/ember $(or $(FRAMES),100000) $(or $(VFRAMES),300)

# Each fuzz target for FUZZ_SECONDS, starting from fuzz/corpus/<target>; new
# findings land in build-fuzz/findings/<target>, never in the corpus.
fuzz: setup
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DEMBER_FUZZ=ON -DEMBER_BUILD_BENCH=OFF > /dev/null
	@cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=2048:detect_leaks=0 \
	  fuzz/run.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The browser build: PUC Lua, single-threaded, with libraries built for wasm
# from Debian's source packages into build/web-deps (once; later runs build
# only the engine).
web:
	@tools/web/setup.sh
	@tools/web/deps.sh build/web-deps
	@. tools/web/env.sh && emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DEMBER_LUA=puc \
	  -DEMBER_THREADS=OFF -DEMBER_BUILD_TESTS=OFF -DEMBER_BUILD_BENCH=OFF \
	  -DEMBER_DEPS=$(CURDIR)/build/web-deps/prefix -DEMBER_WERROR=$(if $(WERROR),ON,OFF) > /dev/null
	@. tools/web/env.sh && cmake --build build-web -j $(JOBS) --target ember

# The Windows build, cross-built with mingw-w64: build-windows/ember.exe and
# libxmp.dll (make test builds the test programs too), with libraries built
# from Debian's source packages into build/windows-deps (once; later runs build
# only the engine).
windows:
	@tools/windows/setup.sh
	@tools/windows/deps.sh build/windows-deps
	@cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=tools/windows/mingw.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DEMBER_BUILD_TESTS=ON -DEMBER_BUILD_BENCH=OFF -DEMBER_DEPS=$(CURDIR)/build/windows-deps/prefix \
	  -DEMBER_WERROR=$(if $(WERROR),ON,OFF) > /dev/null
	@cmake --build build-windows -j $(JOBS) --target ember

# The Windows test programs besides, which make test runs under Wine.
windows-tests: windows
	@cmake --build build-windows -j $(JOBS)

# Regenerates the script API reference from the registry.
docs: build
	@$(BUILD)/ember --api > docs/api.md

clean:
	rm -rf $(BUILD)
