# Inkwright - top-level commands. `make run` and `make test` set up
# everything they need on a fresh Debian 12 machine.

JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
BUILD    ?= build
ASAN     ?= build-asan
CMAKE_FLAGS ?=

.PHONY: all deps configure build programs sample-rom run demo test check test-plain test-asan test-fuzz bench fuzz soak cross windows test-windows install package package-smoke clean

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

# Everything: the programs, the tests and the tools.
build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The four programs and the sample generator, without a single test: what
# `make run` and `make demo` need, a few minutes on two cores where the
# whole build takes many more. The same build folder as `make build`, so a
# later `make test` builds only what is left.
PROGRAMS = Inkwright helper rn64crc inktool gen_sample
programs: configure
	cmake --build $(BUILD) -j$(JOBS) --target $(PROGRAMS)

# A synthetic ROM image with a sample message set, for trying the work
# cycle without a game of your own: $(BUILD)/sample/clean.z64.
sample-rom: programs
	mkdir -p $(BUILD)/sample
	./$(BUILD)/gen_sample --quiet --out $(BUILD)/sample/.set --rom $(BUILD)/sample/clean.z64
	rm -rf $(BUILD)/sample/.set
	@echo "sample ROM: $(BUILD)/sample/clean.z64"

# Runs the editor in the current folder (on mm_table and
# mm_message_data_static there, or on the default message).
run: programs
	./$(BUILD)/Inkwright

# Opens the editor on a generated sample message set in a scratch folder.
demo: programs
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cd $(BUILD)/demo && ../gen_sample --entries 600 && ../Inkwright

test: test-fuzz test-plain test-asan

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The quick round while working: every test of the plain build but the
# real-window scenarios; no sanitizer build, no fuzzing.
check: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -LE e2e

test-asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DINKWRIGHT_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j$(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS) -LE no-sanitize

# Every libFuzzer target (clang, ASan + UBSan) on a copy of its committed
# seed corpus: briefly inside `make test`, longer with `make fuzz`
# (FUZZ_SECONDS per target; FUZZ_MERGE=1 keeps what the run found).
FUZZ_SECONDS ?= 120
TEST_FUZZ_SECONDS ?= 20
test-fuzz: deps
	FUZZ_BUILD=build-fuzz JOBS=$(JOBS) scripts/run-fuzz $(TEST_FUZZ_SECONDS)

fuzz: deps
	FUZZ_BUILD=build-fuzz JOBS=$(JOBS) scripts/run-fuzz $(FUZZ_SECONDS)

# The random sessions in the real window, longer than in `make test`: the
# editor on every kind of corrupted message files (CHAOS_EVENTS each) and a
# soak on a sound sample set (SOAK_EVENTS). On a sanitizer build:
# make soak BUILD=build-soak CMAKE_FLAGS=-DINKWRIGHT_SANITIZE=ON
CHAOS_EVENTS ?= 3000
SOAK_EVENTS  ?= 20000
E2E_TOOLS = --inkwright $(BUILD)/Inkwright --xclose $(BUILD)/tests/e2e/e2e_xclose --gen-sample $(BUILD)/gen_sample
E2E_ENV = LSAN_OPTIONS=suppressions=$(CURDIR)/tests/e2e/lsan.supp:print_suppressions=0
soak: build
	$(E2E_ENV) INKWRIGHT_CHAOS_EVENTS=$(CHAOS_EVENTS) python3 tests/e2e/chaos.py $(E2E_TOOLS) --scenario every_breakage
	$(E2E_ENV) INKWRIGHT_SOAK_EVENTS=$(SOAK_EVENTS) python3 tests/e2e/soak.py $(E2E_TOOLS)

# Release build of the four programs into $(DESTDIR)$(PREFIX).
PREFIX   ?= /usr/local
install: deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DINKWRIGHT_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build build-release -j$(JOBS)
	DESTDIR=$(DESTDIR) cmake --install build-release

# Debian package (build-pkg/inkwright_<version>_<arch>.deb).
package: deps
	cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DINKWRIGHT_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build build-pkg -j$(JOBS)
	cd build-pkg && cpack -G DEB

# Installs the package on this machine and runs the programs from their
# installed paths.
package-smoke: package
	scripts/package-smoke build-pkg

# Benchmarks, built optimised.
bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DINKWRIGHT_BENCH=ON -DINKWRIGHT_TESTS=OFF
	cmake --build build-bench -j$(JOBS)
	./build-bench/bench/inkwright_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
	  --benchmark_out=build-bench/bench.json --benchmark_out_format=json
	python3 scripts/bench-table.py build-bench/bench.json

# The three console tools cross-compiled for Windows with MinGW-w64, as a
# check that they build there (build-mingw/romtool/helper.exe and rn64crc.exe,
# build-mingw/inktool/inktool.exe, each linked statically).
cross: deps
	cmake -S . -B build-mingw -DCMAKE_SYSTEM_NAME=Windows \
	  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++ \
	  -DCMAKE_BUILD_TYPE=Release -DINKWRIGHT_TOOLS_ONLY=ON
	cmake --build build-mingw -j$(JOBS) --target helper rn64crc inktool

# The Windows release, cross-built with MinGW-w64:
# build-windows/inkwright-<version>-win64.zip. The libraries are built from
# Debian's sources once into WINDOWS_DEPS, a cache outside the clone that
# every clone on the machine shares, and reused while their stamps match.
WINDOWS ?= build-windows
WINDOWS_DEPS ?= /var/cache/inkwright/windows-deps
MINGW_FLAGS = -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++ \
  -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres
windows: deps
	JOBS=$(JOBS) scripts/build-windows-deps $(WINDOWS_DEPS)
	cmake -S . -B $(WINDOWS) $(MINGW_FLAGS) -DCMAKE_BUILD_TYPE=Release -DINKWRIGHT_TESTS=OFF \
	  -DINKWRIGHT_WINDOWS_DEPS=$(abspath $(WINDOWS_DEPS))
	cmake --build $(WINDOWS) -j$(JOBS) --target windows_zip

# The release under Wine and Xvfb: the editor driven through a session whose
# files must equal those of the same session in the Linux build, the editor
# in an empty folder, helper with rn64crc on a synthetic ROM, and inktool's
# commands (the PO route and release patches among them) writing what the
# Linux inktool writes.
VERSION = $(shell grep '^project' CMakeLists.txt | grep -o 'VERSION [0-9.]*' | cut -d' ' -f2)
test-windows: windows
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target Inkwright gen_sample layout_dump e2e_xclose helper rn64crc inktool
	python3 tests/windows/run_windows.py --zip $(WINDOWS)/inkwright-$(VERSION)-win64.zip \
	  --wineprefix $(WINDOWS)/wine $(E2E_TOOLS) --helper $(BUILD)/romtool/helper --rn64crc $(BUILD)/romtool/rn64crc \
	  --inktool $(BUILD)/inktool/inktool

clean:
	rm -rf $(BUILD) $(ASAN) build-bench build-fuzz build-mingw build-release build-pkg $(WINDOWS)
