# The two commands a newcomer types: `make run` and `make test`. Both set up the machine first.
BUILD_DIR ?= build
GENERATOR := Ninja

.PHONY: all deps configure build run test bench package clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G $(GENERATOR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

run: build
	@./$(BUILD_DIR)/bin/glyphmill

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j "$$(nproc)"

package: build
	@cmake --build $(BUILD_DIR) --target package

bench: build
	@bash bench/run.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
