# Front door of the problem set. `make help` lists the targets.
BUILD ?= build
SANITIZE ?= OFF
JOBS ?= $(shell nproc)

.PHONY: all build test help

## all: build everything, then generate, validate and answer every test and
##      print the verdict matrix (also written to $(BUILD)/verdicts.md)
all: build
	python3 tools/runner.py --build $(BUILD) --markdown $(BUILD)/verdicts.md

## build: configure and build every program and test into $(BUILD)
build:
	@cmake -S . -B $(BUILD) -DSANITIZE=$(SANITIZE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

## test: build and run the whole test suite
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

## help: list the targets
help:
	@sed -n 's/^## //p' Makefile
