# Quillmark: `make run` stamps the sample photos, `make test` runs the whole suite.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# make fuzz: its own build with clang, each target run FUZZ_SECONDS.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++-19
FUZZ_CC ?= clang-19
# make test-sanitize: the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_BUILD ?= build-asan

.PHONY: deps configure build programs run test app shots bench format clean fuzz test-sanitize package

deps:
	@sh scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The two programs only: running them does not wait for the test programs and benchmarks to build.
programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quillmark quillmark-app

# The Debian package of the programs and everything they install, in $(BUILD) (cmake/Packaging.cmake).
package: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quillmark quillmark-app qm_install_files
	@cd $(BUILD) && cpack -G DEB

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
	@for size in 320x568 1280x800 1920x1080; do \
		QT_QPA_PLATFORM=offscreen $(BUILD)/bin/qm_shots $(BUILD)/shots/$$size $$size >/dev/null || exit 1; \
	done
	@echo "screenshots in $(BUILD)/shots (390x844), $(BUILD)/shots/2x (scale 2), $(BUILD)/shots/320x568," \
		"$(BUILD)/shots/1280x800 and $(BUILD)/shots/1920x1080"

bench: build
	@sh bench/run-all.sh $(BUILD)

format:
	@find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=$(FUZZ_CC) \
		-DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DQM_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@sh scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Leak checking is off: fontconfig and Qt's plugin loader keep memory until exit.
test-sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS) --timeout 1800

clean:
	@rm -rf $(BUILD)
