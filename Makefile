# Set-up, build and test entry points. Every target installs what it needs.
JOBS    ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
# The relay the test build's application uses: the end-to-end tests' test relay, on a loopback port of their own
# private network namespace.
TEST_RELAY_URL := https://127.0.0.1:47443

BUILD        := build
BUILD_GCC    := build-gcc
BUILD_REL    := build-release
BUILD_FUZZ   := build-fuzz
BUILD_TSAN   := build-tsan

.PHONY: deps test build check-gcc bench bench-scale fuzz fuzz-seeds tsan run demo clean

deps:
	tools/install-deps.sh

# Every test through CTest on a Clang 16 build with AddressSanitizer and UndefinedBehaviorSanitizer, unoptimised
# (the sanitizers' instrumentation is cheapest to compile there; line tables are enough for their reports). The
# same build compiles the benchmarks and the fuzz targets, and each fuzz target runs its committed seeds as a test.
# Then the code that ships (src/) is compiled once more by GCC 12 as a Release build would compile it, for the
# warnings GCC raises only while optimising; that pass links nothing (see cmake/VeskCompileOnly.cmake). Every
# compile goes through ccache (cmake/VeskCompilerCache.cmake). LLVM's linker links the test executables in a
# fraction of GNU ld's time. Unity batches: cmake/VeskBuildSpeed.cmake.
test: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -gline-tables-only" \
	      -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
	      -DVESK_WERROR=ON -DVESK_SANITIZE=ON -DVESK_BENCH=ON -DVESK_FUZZ_REPLAY=ON -DVESK_RELAY_BASE_URL=$(TEST_RELAY_URL)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	$(MAKE) check-gcc

# The GCC pass alone (src/ only; see above).
check-gcc: deps
	cmake -S . -B $(BUILD_GCC) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DVESK_WERROR=ON -DVESK_COMPILE_ONLY=ON
	cmake --build $(BUILD_GCC) -j $(JOBS)

# Functions and loops start on aligned addresses, so that a change elsewhere in
# the binary does not move a figure by shifting a hot loop across a fetch boundary.
bench: deps
	cmake -S . -B $(BUILD_REL) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DVESK_BENCH=ON \
		-DCMAKE_CXX_FLAGS="-falign-functions=64 -falign-loops=32"
	cmake --build $(BUILD_REL) -j $(JOBS) --target vesk_bench
	$(BUILD_REL)/bench/vesk_bench

# The engine against 1 to 200 simulated phones in child processes over loopback TCP, with 64- and 400-beat
# scenes; takes several minutes. BENCH_SCALE_ARGS narrows it, e.g. "--phones 200 --beats 400".
bench-scale: deps
	cmake -S . -B $(BUILD_REL) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DVESK_BENCH=ON \
		-DCMAKE_CXX_FLAGS="-falign-functions=64 -falign-loops=32"
	cmake --build $(BUILD_REL) -j $(JOBS) --target vesk_bench_scale
	$(BUILD_REL)/bench/vesk_bench_scale $(BENCH_SCALE_ARGS)

# make fuzz FUZZ_SECONDS=600 runs every fuzz target for that many seconds each, starting from its committed
# seeds; FUZZ_JOBS=N runs N targets at once.
fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 -DVESK_WERROR=ON -DVESK_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	FUZZ_JOBS=$(FUZZ_JOBS) tools/run-fuzzers.sh $(BUILD_FUZZ)/fuzz $(FUZZ_SECONDS)

# Writes the seed corpora and dictionaries under fuzz/ again from the tests' sample builders; commit the result.
fuzz-seeds: deps
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 -DVESK_WERROR=ON -DVESK_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz-seeds

# Tests labelled "threads" under ThreadSanitizer (Clang 16).
tsan: deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-16 -DVESK_WERROR=ON -DVESK_TSAN=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	cd $(BUILD_TSAN) && ctest --output-on-failure -j $(JOBS) -L threads

# The application itself: the session is checked first (a display, Avahi on the system bus, a Secret Service on the
# session bus; tools/check-run-environment.sh names what is missing and the target fails), then what is missing is
# installed, the Release build made and VeskController started.
run:
	tools/check-run-environment.sh
	tools/install-deps.sh
	cmake -S . -B $(BUILD_REL) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++
	cmake --build $(BUILD_REL) -j $(JOBS) --target VeskController
	$(BUILD_REL)/src/ControllerApp/VeskController

# The Release application against three simulated phones on a private Avahi, with a private keyring and home, on
# the caller's display; without one, under Xvfb, writing screenshots of the main window to a folder it prints.
# Needs root (private network namespace); see tests/support/demo.sh.
demo: deps
	cmake -S . -B $(BUILD_REL) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++
	cmake --build $(BUILD_REL) -j $(JOBS) --target VeskController simulated-phones controller-screenshots
	tests/support/demo.sh $(BUILD_REL)

clean:
	rm -rf $(BUILD) $(BUILD_GCC) $(BUILD_REL) $(BUILD_FUZZ) $(BUILD_TSAN)
