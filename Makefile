# Two entry points for a fresh machine: `make run` and `make test`.
# JOBS sets the number of build jobs (default 2): `make run JOBS=4`.
BUILD ?= build
JOBS ?= 2
MODEL ?= tavrik
SANITIZE_BUILD ?= build-sanitize

.PHONY: deps program run run-real test test-sanitize bench clean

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

bench: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target benchmarks
	for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
