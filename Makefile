# Two entry points for a fresh machine: `make run` and `make test`.
BUILD ?= build
JOBS ?= 2
MODEL ?= tavrik

.PHONY: deps build run run-real test clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

# Starts the program in its run folder with a simulated adapter plugged in.
run: build
	cd $(BUILD)/run && ./tavrik --simulate=$(MODEL)

# Starts the program against real adapters only.
run-real: build
	cd $(BUILD)/run && ./tavrik

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD)
