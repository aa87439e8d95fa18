# Two entry points for a fresh machine: `make run` and `make test`.
# JOBS sets the number of build jobs (default 2): `make run JOBS=4`.
BUILD ?= build
JOBS ?= 2
MODEL ?= tavrik
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
# `make fuzz` runs every target FUZZ_SECONDS (10 minutes each, 80 in all); FUZZ_TARGET=fuzz_hexfile runs one.
FUZZ_SECONDS ?= 600
FUZZ_TARGET ?=

.PHONY: deps program run run-real test test-sanitize fuzz soak bench clean

deps:
	@bash scripts/install-deps.sh

# Configures once; later builds re-run CMake themselves when a CMakeLists changes.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Only the program and its run folder, with the manual and the release note.
program: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target tavrik runfolder manual

# Starts the program in its run folder with a simulated adapter plugged in.
run: program
	cd $(BUILD)/run && ./tavrik --simulate='$(MODEL)'

# Starts the program against real adapters only.
run-real: program
	cd $(BUILD)/run && ./tavrik

test: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAVRIK_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# The fuzz targets, built with clang in their own folder (fuzz/run.sh says what each prints).
fuzz: deps
	FUZZ_BUILD=$(FUZZ_BUILD) JOBS=$(JOBS) bash fuzz/run.sh $(FUZZ_SECONDS) $(FUZZ_TARGET)

# The soak runs (tests/soak): each stream for an hour of the simulated adapter's time and the
# programming loops for 1,000 cycles, about 50 minutes in all; each prints its figures as SOAK
# lines. SOAK_REAL=1 runs the power monitor alone for one hour at real pace instead.
soak: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target soak
	cd $(BUILD) && export QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=10800000; \
	if [ -n "$(SOAK_REAL)" ]; then TAVRIK_SOAK_REAL=1 bin/soak_streams powerMonitor; \
	else bin/soak_streams && bin/soak_jobs; fi

# Every benchmark, then one table of their figures against their goals; VERBOSE=1 also shows
# what each benchmark says as it runs. The widget benchmarks need a display: without DISPLAY
# they run on a virtual screen (xvfb-run) when it is installed, else on Qt's offscreen platform.
BENCH_DISPLAY = $(if $(DISPLAY),,$(if $(shell command -v xvfb-run),xvfb-run -a -s "-screen 0 1920x1080x24",QT_QPA_PLATFORM=offscreen))
bench: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target benchmarks
	$(BENCH_DISPLAY) python3 bench/table.py $(if $(VERBOSE),-v) $(BUILD)/bin/bench_*

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
