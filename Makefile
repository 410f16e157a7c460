# Two entry points: `make run` builds and starts ombrx on the delivered data,
# `make test` builds and runs every test. Both install missing packages first.
BUILD ?= build
JOBS ?= $(shell nproc)
# Optimised, without debug information (keeps a cold build short); assertions stay on.
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2

.PHONY: all deps configure build run test bench data clean

all: build

deps:
	@./scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the programs and their data: the test programs are left for `make test`.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target programs
	$(BUILD)/ombrx

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure --timeout 120

# Remakes the build tree's data folder from the delivered rows; the old one is
# kept beside it as data.old-<date and time>.
data: build
	@if [ -d $(BUILD)/data ]; then old=$(BUILD)/data.old-$$(date +%Y%m%d-%H%M%S); mv $(BUILD)/data $$old; echo "kept the old data folder as $$old"; fi
	cmake --build $(BUILD) --target datafolder

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks

clean:
	rm -rf $(BUILD)
