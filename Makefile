# The two commands of the quick start: `make run` and `make test`.
BUILD_DIR      ?= build
TEST_BUILD_DIR ?= build-test
BENCH_BUILD_DIR ?= build-bench
PACKAGE_BUILD_DIR ?= build-package
FUZZ_BUILD_DIR ?= build-fuzz
JOBS           ?= $(shell nproc)

.PHONY: deps build run test bench fuzz screenshots icon package format clean

# What building and running need; each other target installs what it needs
# itself (scripts/install-deps.sh PURPOSE).
deps:
	@./scripts/install-deps.sh run

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/Quillet

# Tests run with AddressSanitizer and UndefinedBehaviorSanitizer: headless
# (offscreen), and the checks of what the user sees each on a virtual X
# server of its own (xvfb-run, tests/on_display.sh).
test:
	@./scripts/install-deps.sh test
	cmake -S . -B $(TEST_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DQUILLET_TESTS=ON -DQUILLET_SANITIZE=ON
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)
	cd $(TEST_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Benchmarks are run on demand; see bench/README.md.
bench:
	@./scripts/install-deps.sh bench
	cmake -S . -B $(BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF -DQUILLET_BENCH=ON
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	$(BENCH_BUILD_DIR)/bench/run-benchmarks.sh $(BENCH_BUILD_DIR)

# libFuzzer targets, built with clang, ASan and UBSan, run on demand; see fuzz/README.md.
fuzz:
	@./scripts/install-deps.sh fuzz
	cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_ASM_COMPILER=clang-14 \
	    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	    -DQUILLET_TESTS=OFF -DQUILLET_SANITIZE=ON -DQUILLET_FUZZ=ON
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz_targets

# Renders the main and about windows to resources/screenshots/ from the real widgets.
screenshots:
	@./scripts/install-deps.sh screenshots
	cmake -S . -B $(TEST_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DQUILLET_TESTS=ON -DQUILLET_SANITIZE=ON
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS) --target render_windows
	./scripts/render-screenshots.sh $(TEST_BUILD_DIR)

# Renders the program's icon at 256 px for the icon theme's PNG size.
icon:
	@./scripts/install-deps.sh icon
	rsvg-convert -w 256 -h 256 resources/quillet.svg -o resources/quillet-256.png

# The Debian package, quillet_<version>_amd64.deb, from a release build
# with Debian's hardening flags.
package: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
package:
	@./scripts/install-deps.sh package
	cmake -S . -B $(PACKAGE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(PACKAGE_BUILD_DIR) -j $(JOBS)
	cd $(PACKAGE_BUILD_DIR) && cpack
	cp $(PACKAGE_BUILD_DIR)/quillet_*.deb .

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(BENCH_BUILD_DIR) $(PACKAGE_BUILD_DIR) $(FUZZ_BUILD_DIR)
