# Two entry points: `make run` and `make test`. Both set the machine up first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build run test package format bench asan tsan

setup:
	@bash tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then ./$(BUILD_DIR)/kelmora; \
	else xvfb-run -a -s "-screen 0 1600x1000x24" ./$(BUILD_DIR)/kelmora; fi

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

# The Debian package of the built tree, in $(BUILD_DIR) (kelmora_<version>-<build>_<arch>.deb). Packages of
# earlier builds go first, so that `apt install ./build/kelmora_*.deb` names one file.
package: build
	@rm -f $(BUILD_DIR)/kelmora_*.deb
	@cd $(BUILD_DIR) && cpack

format:
	@git ls-files -co --exclude-standard -- '*.cpp' '*.hpp' | xargs -r clang-format -i

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

# Sanitizer builds, each in a folder of its own, running the same suite. Third-party findings that are
# not ours to fix are named in tools/sanitizers/; TEST_REGEX narrows the run to matching tests (ctest -R).
# -O1 with line tables only: the instrumented build costs what a plain one does (at -O2 -g, ASan with
# UBSan takes about twice as long) and reports still name file and line.
SANITIZER_CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMORA_BUILD_BENCH=OFF \
	-DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O1 -g1 -DNDEBUG' -DCMAKE_C_FLAGS_RELWITHDEBINFO='-O1 -g1 -DNDEBUG'
SANITIZER_SUPPRESSIONS = $(CURDIR)/tools/sanitizers
TEST_REGEX ?=
# SANITIZER_TARGETS narrows the build to the named targets (and what they need), e.g. the test programs
# a TEST_REGEX selection runs.
SANITIZER_TARGETS ?=
SANITIZER_BUILD_SELECT = $(if $(SANITIZER_TARGETS),--target $(SANITIZER_TARGETS))
# An instrumented test of a large photo holds up to 3 GiB (thread sanitizer, a 100-megapixel fixture), and the
# heaviest tests start first: fifteen of them at once outgrew a 23 GiB machine and the kernel killed one. The
# sanitizer runs take one job for each 2 GiB available when they start, at most JOBS and at least one.
SANITIZER_JOBS ?= $(shell awk -v most=$(JOBS) '/^MemAvailable:/ { j = int($$2 / 2097152); \
	if (j > most) j = most; if (j < 1) j = 1; print j }' /proc/meminfo)
CTEST_SELECT = $(if $(TEST_REGEX),-R '$(TEST_REGEX)')

asan: setup
	@cmake -S . -B build-asan -G Ninja -DKELMORA_SANITIZE=address $(SANITIZER_CMAKE_FLAGS) $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-asan -j $(SANITIZER_JOBS) $(SANITIZER_BUILD_SELECT)
	@cd build-asan && \
	ASAN_OPTIONS=suppressions=$(SANITIZER_SUPPRESSIONS)/asan.supp:detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1 \
	LSAN_OPTIONS=suppressions=$(SANITIZER_SUPPRESSIONS)/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --output-on-failure --timeout 1800 -j $(SANITIZER_JOBS) $(CTEST_SELECT)

# suppress_equal_addresses=0: otherwise each race is first looked up in a list of every earlier race's
# address, suppressed ones included; libvips' workers raise hundreds of thousands of suppressed races a
# photo, and that scan made a thumbnail test take minutes instead of seconds. A run stops at its first
# report (halt_on_error=1), so no race is reported twice either way.
# history_size=7: the most accesses a thread's history keeps (4M, where this runtime keeps 256K). A report
# names its library, and so matches its suppression, only when the stack of its older access can still be
# restored: a libvips worker's copy out of a caller's buffer, made at the start of a long decode, was
# otherwise reported as nobody's once that buffer was freed.
# G_SLICE=always-malloc: GLib's slice allocator passes freed GObjects (libvips' images and sources) from
# one thread's cache to another's under its own futex lock; through malloc and free the reuse is seen.
tsan: setup
	@cmake -S . -B build-tsan -G Ninja -DKELMORA_SANITIZE=thread $(SANITIZER_CMAKE_FLAGS) $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-tsan -j $(SANITIZER_JOBS) $(SANITIZER_BUILD_SELECT)
	@cd build-tsan && G_SLICE=always-malloc \
	TSAN_OPTIONS=suppressions=$(SANITIZER_SUPPRESSIONS)/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0:suppress_equal_addresses=0:history_size=7 \
	ctest --output-on-failure --timeout 1800 -j $(SANITIZER_JOBS) $(CTEST_SELECT)
