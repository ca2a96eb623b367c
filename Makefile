# make        build (the program is build/velatone)
# make run    install what is missing, build, start Velatone
# make test   install what is missing, build, run every test
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all build run test deps bench clean install

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	./$(BUILD)/velatone

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

deps:
	@tools/deps.sh

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) build-san build-fuzz
