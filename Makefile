# make        build everything (the program is build/velatone)
# make run    install what the programs need, build only velatone and veltool, start Velatone
# make test   install what the tests need too, build everything, run every test
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all build programs run test deps deps-run bench clean install

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

programs:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target velatone veltool

run: deps-run programs
	./$(BUILD)/velatone

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

deps:
	@tools/deps.sh test

deps-run:
	@tools/deps.sh run

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done
	@echo "== bench/idle_window.sh"; bench/idle_window.sh $(BUILD)/velatone

clean:
	rm -rf $(BUILD) build-san build-fuzz build-run

# make install   after make: both programs, man pages, desktop entry and icon
# under $(DESTDIR)$(PREFIX)
install:
	@test -x $(BUILD)/velatone -a -x $(BUILD)/veltool || { echo "install: build first (make)"; exit 1; }
	install -D -m 755 $(BUILD)/velatone $(DESTDIR)$(PREFIX)/bin/velatone
	install -D -m 755 $(BUILD)/veltool $(DESTDIR)$(PREFIX)/bin/veltool
	install -D -m 644 doc/velatone.1 $(DESTDIR)$(PREFIX)/share/man/man1/velatone.1
	install -D -m 644 doc/veltool.1 $(DESTDIR)$(PREFIX)/share/man/man1/veltool.1
	install -D -m 644 share/velatone.desktop $(DESTDIR)$(PREFIX)/share/applications/velatone.desktop
	install -D -m 644 share/velatone.png $(DESTDIR)$(PREFIX)/share/icons/hicolor/48x48/apps/velatone.png
