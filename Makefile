# Quillmark: `make run` stamps the sample photos, `make test` runs the whole suite.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build programs run test app shots bench format clean

deps:
	@sh scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The two programs only: running them does not wait for the test programs and benchmarks to build.
programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quillmark quillmark-app

run: programs
	@sh scripts/run-demo.sh $(BUILD)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

app: programs
	@$(BUILD)/bin/quillmark-app

shots: build
	@rm -rf $(BUILD)/shots
	@QT_QPA_PLATFORM=offscreen $(BUILD)/bin/qm_shots $(BUILD)/shots >/dev/null
	@QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 $(BUILD)/bin/qm_shots $(BUILD)/shots/2x >/dev/null
	@echo "screenshots in $(BUILD)/shots (scale 1) and $(BUILD)/shots/2x (scale 2)"

bench: build
	@sh bench/run-all.sh $(BUILD)

format:
	@find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD)
