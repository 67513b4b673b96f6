# The two commands a newcomer types: `make run` and `make test`. Both set up the machine first.
BUILD_DIR ?= build
GENERATOR := Ninja
# The sanitizer and fuzzing builds live beside the normal one and leave it as it is.
ASAN_BUILD_DIR ?= build-asan
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
# CI's short run of each fuzz target, after the kept inputs.
FUZZ_CHECK_SECONDS ?= 20
FUZZ_CHECK_TARGETS ?= png_decode png_differential validate_image icns_read packbits iconset_unpack ico_read sanitized_filename
# Extra options for every configure step, e.g. CI's -DGLYPHMILL_WERROR=ON.
CMAKE_OPTIONS ?=

.PHONY: all deps deps-app deps-package configure build app run test bench package clean test-asan fuzz-build fuzz fuzz-check

# Where the set-up script cannot install, it names this command as the one to run again.
export INSTALL_DEPS_AGAIN := $(strip make $(MAKECMDGOALS))

all: build

deps:
	@bash scripts/install-deps.sh

# Only what building and running the window needs.
deps-app:
	@bash scripts/install-deps.sh app

# Only what building the Debian package needs.
deps-package:
	@bash scripts/install-deps.sh package

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G $(GENERATOR) $(CMAKE_OPTIONS) -DGLYPHMILL_BUILD_TESTS=ON \
		-DGLYPHMILL_BUILD_BENCH=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

# The tests stay configured where their toolchain is already there, so `make run` or
# `make package` after `make test` keeps them; on a machine without it they are left out.
configure-lean = tests=$$(bash scripts/install-deps.sh --has test && echo ON || echo OFF); \
	  cmake -S . -B $(BUILD_DIR) -G $(GENERATOR) $(CMAKE_OPTIONS) -DGLYPHMILL_BUILD_TESTS=$$tests \
	  -DGLYPHMILL_BUILD_BENCH=$$tests >/dev/null

# Only what the window needs: the program, its icon and its two tools; no tests.
app: deps-app
	@$(configure-lean)
	@cmake --build $(BUILD_DIR) --target glyphmill

run: app
	@./$(BUILD_DIR)/bin/glyphmill

# A skipped test is no failure, but its reason is worth reading.
test: build
	@cd $(BUILD_DIR) && status=0; ctest --output-on-failure --no-tests=error -j "$$(nproc)" || status=$$?; \
	  bash "$(CURDIR)/scripts/skipped-tests.sh" Testing/Temporary/LastTest.log; exit $$status

# Only what the package holds (the program, its tools, its icon and its documents), then packed.
package: deps-package
	@$(configure-lean)
	@cmake --build $(BUILD_DIR) --target glyphmill glyphmill-docs
	@cd $(BUILD_DIR) && cpack --config CPackConfig.cmake

bench: build
	@bash bench/run.sh $(BUILD_DIR)

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer; any report fails it.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD_DIR) -G $(GENERATOR) $(CMAKE_OPTIONS) -DGLYPHMILL_SANITIZE=address,undefined \
		-DGLYPHMILL_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD_DIR)
	@cd $(ASAN_BUILD_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure --no-tests=error -j "$$(nproc)"

fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD_DIR) -G $(GENERATOR) $(CMAKE_OPTIONS) -DCMAKE_CXX_COMPILER=clang++ -DGLYPHMILL_BUILD_FUZZ=ON \
		-DGLYPHMILL_BUILD_GUI=OFF -DGLYPHMILL_BUILD_TESTS=OFF -DGLYPHMILL_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR)

# Each fuzz target for FUZZ_SECONDS (or only FUZZ_TARGETS), from its kept inputs.
fuzz: fuzz-build
	@bash tests/fuzz/run.sh fuzz $(FUZZ_BUILD_DIR)/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Every kept input of every target, then a short run of each.
fuzz-check: fuzz-build
	@cd $(FUZZ_BUILD_DIR) && ctest --output-on-failure --no-tests=error -j "$$(nproc)"
	@bash tests/fuzz/run.sh fuzz $(FUZZ_BUILD_DIR)/fuzz $(FUZZ_CHECK_SECONDS) $(FUZZ_CHECK_TARGETS)

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
