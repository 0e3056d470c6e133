# The two everyday commands are `make demo` and `make test`; see README.md.
JOBS ?= $(shell nproc)

PRESETS := host host-asan host-tsan fuzz arm

.PHONY: all deps build install demo test test-host test-asan test-tsan test-fuzz clean \
	$(PRESETS:%=build-%) $(PRESETS:%=configure-%)

all: build

deps:
	@sh scripts/install-deps.sh

# Static pattern rules, not plain ones: make looks for no pattern rule to make a phony target,
# so a phony build-arm under `build-%:` would have no recipe and quietly build nothing.
# ccache is looked for only now, after deps may have installed it on a fresh machine.
$(PRESETS:%=configure-%): configure-%: deps
	@test -f build/$*/build.ninja || QUILL_LAUNCHER=$$(command -v ccache) cmake --preset $*

$(PRESETS:%=build-%): build-%: configure-%
	cmake --build build/$* -j $(JOBS)

build: build-host build-arm

# The runtime of both targets, the simulator, quill-run and the CMake package, under PREFIX,
# for apps that find it (find_package(quill)) instead of building it again.
PREFIX ?= /usr/local
install: build
	cmake --install build/host --prefix $(PREFIX)
	cmake --install build/arm --prefix $(PREFIX)

# The touch app headless on the demo script: the decoded upper screen, and out/demo.png.
demo: build-host
	@mkdir -p out
	./build/host/touchpos --script examples/demo.script --text --screenshot out/demo.png
	@echo "wrote out/demo.png"

test-host: build-host
	ctest --test-dir build/host --output-on-failure -j $(JOBS)

test-asan: build-host-asan
	ctest --test-dir build/host-asan --output-on-failure -j $(JOBS) -LE nosan

test-tsan: build-host-tsan
	ctest --test-dir build/host-tsan --output-on-failure -j $(JOBS) -L threads

test-fuzz: build-fuzz
	ctest --test-dir build/fuzz --output-on-failure -L fuzz

# The script builds every preset itself, arm included, and counts a failed build as a failure.
test: deps
	@sh scripts/run-tests.sh

clean:
	rm -rf build out
