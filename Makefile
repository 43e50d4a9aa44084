# Kestrun: the two commands are `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(KESTRUN_WERROR),1)
  CMAKE_FLAGS += -DKESTRUN_WERROR=ON
endif
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all setup configure build run test demo core-check bench clean format format-check package package-check explore

all: build

setup:
	@scripts/install-deps.sh

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(GENERATOR) $(CMAKE_FLAGS)

configure: setup $(BUILD_DIR)/CMakeCache.txt

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/app/kestrun --simulator

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The demos use a settings store and log folder of their own under the build folder.
DEMO_ENV = QT_QPA_PLATFORM=offscreen KESTRUN_HOME=$(BUILD_DIR)/demo/home KESTRUN_JTS_DIR=$(BUILD_DIR)/demo/jts

demo: build
	rm -rf $(BUILD_DIR)/demo && mkdir -p $(BUILD_DIR)/demo/home $(BUILD_DIR)/demo/jts
	$(DEMO_ENV) $(BUILD_DIR)/app/kestrun --simulator --script demo/first-session.kestrun
	$(DEMO_ENV) $(BUILD_DIR)/app/kestrun --simulator --script demo/trading-day.kestrun
	# The README's pictures.
	mkdir -p docs/images
	cp $(BUILD_DIR)/demo/trading-long.png docs/images/main-window-trading.png
	cp $(BUILD_DIR)/demo/trading-status.png docs/images/status-window.png

# Builds and tests the core alone, without Qt on the include path.
core-check: setup
	cmake -S . -B $(BUILD_DIR)-core $(GENERATOR) $(CMAKE_FLAGS) -DKESTRUN_BUILD_QT=OFF -DKESTRUN_BUILD_BENCH=OFF
	cmake --build $(BUILD_DIR)-core -j $(JOBS)
	cd $(BUILD_DIR)-core && ctest --output-on-failure -j $(JOBS)

# Random trading days against hostile simulated consoles, on every core, for
# SECONDS seconds from seed SEED; the trade loop is built with branch
# counters in a folder of its own, and the branches taken are summed after.
SECONDS ?= 60
SEED ?= 1
EXPLORE_JOBS ?= $(shell nproc)
EXPLORE_DIR = $(BUILD_DIR)-explore
explore: setup
	cmake -S . -B $(EXPLORE_DIR) $(GENERATOR) $(CMAKE_FLAGS) -DKESTRUN_EXPLORE_COVERAGE=ON \
	  -DKESTRUN_BUILD_QT=OFF -DKESTRUN_BUILD_TESTS=OFF -DKESTRUN_BUILD_BENCH=OFF
	cmake --build $(EXPLORE_DIR) -j $(JOBS) --target kestrun-explore
	find $(EXPLORE_DIR) -name '*.gcda' -delete
	$(EXPLORE_DIR)/kestrun-explore --seconds $(SECONDS) --seed $(SEED) --jobs $(EXPLORE_JOBS); \
	  status=$$?; scripts/explore-coverage.sh $(EXPLORE_DIR); exit $$status

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-core $(BUILD_DIR)-explore

# Every C++ source as the shipped .clang-format writes it.
FORMAT_FILES = git ls-files '*.cpp' '*.h'

format: setup
	$(FORMAT_FILES) | xargs clang-format -i

format-check: setup
	@$(FORMAT_FILES) | xargs clang-format --dry-run -Werror && echo "format-check: every source is formatted"

# The Debian package, kestrun_<version>_<arch>.deb in the build folder, built
# from the tree `make test` tested.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Builds the package and checks it as a new machine would see it.
package-check: package
	packaging/check-package.sh $(BUILD_DIR)
