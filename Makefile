# kelvo's two set-up commands are `make demo` (build and show kelvo at work) and `make test`
# (build and run the whole suite). Both install missing Debian packages first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
WIN_BUILD  ?= build-windows
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs; FUZZ_TARGETS picks some of them by name (fuzz/run.sh lists
# them), all by default.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
# Optimisation of the fuzz build: -O1 with line tables, as fuzzing builds usually are. CI's
# runs of a few seconds take -O0, which builds a third quicker.
FUZZ_FLAGS ?= -O1 -gline-tables-only
CTEST_JOBS ?= 2
# The sanitizer suite runs one more process than there are cores: its end-to-end shards spend
# part of their time waiting on the programs they start (167 s with two at a time, 143 s with
# three, 145 s with four, on 2 cores).
SANITIZE_JOBS ?= 3

.PHONY: all build test demo check-sanitize fuzz windows windows-test windows-zip deb deb-check \
	bench fmt clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DKELVO_WERROR=ON -DCMAKE_BUILD_TYPE=Release

# Line tables (-g1) are all the sanitizers' reports need, at a fraction of full debug information.
# Each test binary runs as four processes, not one per test case: a sanitized process takes a
# quarter of a second to start and end.
$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DKELVO_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKELVO_TEST_SHARDS=4

$(WIN_BUILD)/build.ninja:
	cmake -S . -B $(WIN_BUILD) -G Ninja -DKELVO_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake

$(FUZZ_BUILD)/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_FUZZ=ON \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(FUZZ_FLAGS) -DNDEBUG"

build:
	@scripts/deps.sh build
	@$(MAKE) --no-print-directory $(BUILD)/build.ninja
	cmake --build $(BUILD)

test:
	@scripts/deps.sh test
	@$(MAKE) --no-print-directory $(BUILD)/build.ninja
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure -j $(CTEST_JOBS)

check-sanitize:
	@scripts/deps.sh test
	@$(MAKE) --no-print-directory $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(SANITIZE_JOBS)

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS; fails on any finding.
fuzz:
	@scripts/deps.sh fuzz
	@$(MAKE) --no-print-directory $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) --target fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TARGETS)

# Cross-compiles the Windows x86-64 programs and their unit tests: $(WIN_BUILD)/kelvo.exe.
windows:
	@scripts/deps.sh windows
	@$(MAKE) --no-print-directory $(WIN_BUILD)/build.ninja
	cmake --build $(WIN_BUILD)

# The Windows programs, the PowerShell completion script and a read-me in one zip:
# $(WIN_BUILD)/kelvo-VERSION-windows-x86_64.zip. Only kelvo of the Linux build is needed.
windows-zip: windows
	@$(MAKE) --no-print-directory $(BUILD)/build.ninja
	cmake --build $(BUILD) --target kelvo
	scripts/windows_zip.sh $(BUILD) $(WIN_BUILD)

# Runs the Windows unit tests and a smoke suite of kelvo.exe and the zip under wine, beside the
# Linux build.
windows-test: windows-zip
	@$(MAKE) --no-print-directory build
	scripts/windows_test.sh $(BUILD) $(WIN_BUILD)

# The Debian package of the build (programs, manual pages, completion files; the tests are not
# built for it): $(BUILD)/packages/kelvo_VERSION_ARCH.deb. deb-check checks it with lintian,
# installs it here, runs it and removes it.
deb:
	@scripts/deps.sh package
	@$(MAKE) --no-print-directory $(BUILD)/build.ninja
	cmake --build $(BUILD) --target kelvo_install_files
	cd $(BUILD) && cpack -G DEB

deb-check: deb
	scripts/deb_check.sh $(BUILD)

# The tour runs only the two programs, so only they are built (the tests are left for `make test`).
demo:
	@scripts/deps.sh build
	@$(MAKE) --no-print-directory $(BUILD)/build.ninja
	cmake --build $(BUILD) --target kelvo kelvo-sim
	@scripts/demo.sh $(BUILD)/kelvo

bench: build
	@scripts/deps.sh bench
	@bench/run.sh $(BUILD)

fmt:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD)
