# kelvo's two set-up commands are `make demo` (build and show kelvo at work) and `make test`
# (build and run the whole suite). Both install missing Debian packages first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
CTEST_JOBS ?= 2

.PHONY: all build test demo check-sanitize bench fmt clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON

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
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(CTEST_JOBS)

demo: build
	@scripts/demo.sh $(BUILD)/kelvo

bench: build
	@scripts/deps.sh bench
	@bench/run.sh $(BUILD)

fmt:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
