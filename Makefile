# Inkwright - top-level commands. `make run` and `make test` set up
# everything they need on a fresh Debian 12 machine.

JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
BUILD    ?= build
ASAN     ?= build-asan
CMAKE_FLAGS ?=

.PHONY: all deps build run demo test test-plain test-asan bench fuzz cross install package clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

# Runs the editor in the current folder (on mm_table and
# mm_message_data_static there, or on the default message).
run: build
	./$(BUILD)/Inkwright

# Opens the editor on a generated sample message set in a scratch folder.
demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cd $(BUILD)/demo && ../gen_sample --entries 600 && ../Inkwright

test: test-plain test-asan

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DINKWRIGHT_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j$(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS) -LE no-sanitize

clean:
	rm -rf $(BUILD) $(ASAN) build-bench build-fuzz build-mingw
