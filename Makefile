# The two commands a newcomer needs:
#   make run    installs what is missing, builds, and plays the show in a window
#   make test   installs what is missing, builds, and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# ccache, when the machine has it, shares compiled files between build folders.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

PREFIX ?= /usr/local

.PHONY: all setup configure build run headless test asan bench bench-web web web-serve install package clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) $(LAUNCHER) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/vexor

headless: build
	$(BUILD)/vexor --headless --contact-sheet contact.png --trace trace.jsonl

CTEST_FLAGS ?=

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer. The
# window tests are left out here: LeakSanitizer reports blocks that the X,
# D-Bus and OpenGL driver libraries keep for the life of the process. The web
# test too: it builds with emscripten, where the sanitizers do not reach.
asan:
	@$(MAKE) test BUILD=build-asan CTEST_FLAGS="-E '^(Window|InspectorWindow|Web)\.'" \
	  CMAKE_FLAGS="-DVEXOR_SANITIZE=ON -DVEXOR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug"

bench: build
	$(BUILD)/bench/vexor_bench
	bench/video_export.sh $(BUILD)

# The program, its data, manual page, desktop entry and icon under PREFIX
# (bin/, share/); it finds its data from where it lies, so the tree may be
# moved. DESTDIR works as usual. Only what ships is built.
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target shipped
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same (installs under /usr) in $(BUILD).
package: configure
	@cmake --build $(BUILD) -j $(JOBS) --target shipped
	cd $(BUILD) && cpack -G DEB

# The show as a static web site in $(BUILD)-web/site (emscripten), and a look
# at it on http://127.0.0.1:8000/.
web: build
	@scripts/build-web $(BUILD) $(BUILD)-web $(JOBS)

# The web page against the native build: speed, start-up, size, CPU.
bench-web: web
	bench/web_bench.sh $(BUILD) $(BUILD)-web

web-serve: web
	python3 -m http.server --bind 127.0.0.1 --directory $(BUILD)-web/site 8000

clean:
	rm -rf $(BUILD) $(BUILD)-web build-asan
