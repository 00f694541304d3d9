# Front door of the problem set. `make help` lists the targets.
BUILD ?= build
SANITIZE ?= OFF
JOBS ?= $(shell nproc)
# The C++ compiler of a new build folder (e.g. CXX_COMPILER=clang++); empty
# keeps CMake's choice.
CXX_COMPILER ?=
SECONDS ?= 240
# The interpreter of every tool: Debian's, for which tools/packages.txt
# installs the Python packages the tools use.
PYTHON ?= /usr/bin/python3
# The judging of many runs: empty for this machine's judging processes, or
# a Dask scheduler's address (tls://host:8786) with CLUSTER_CONFIG the Dask
# configuration file of its TLS files (tools/cluster/README.md).
CLUSTER ?=
CLUSTER_CONFIG ?=
HOSTS ?= 3
export CLUSTER CLUSTER_CONFIG

# One problem or a few (PROBLEM="lamps pairs"), a few programs of them
# (PROGRAMS="lamps_alt lamps_n2", each problem's main solution judged too);
# empty: every problem, every program.
PROBLEM ?=
PROGRAMS ?=
ONLY = $(foreach x,$(PROBLEM),--problem $(x))
ONLY_PROGRAMS = $(foreach x,$(PROGRAMS),--program $(x))

.PHONY: all fresh clean setup build test statements stress report bench bench-matrix mutants mutants-tools minimise export fuzz new-problem cluster-up cluster-down bench-cluster help

## all: build everything, then generate, validate and answer every test and
##      print the verdict matrix (also written to $(BUILD)/verdicts.md), then
##      render the statements; make PROBLEM=pairs for one problem (or a few:
##      PROBLEM="lamps pairs"), PROGRAMS="pairs_alt pairs_n2" for a few programs
all: build
	@$(PYTHON) tools/runner.py --build $(BUILD) --jobs $(JOBS) --markdown $(BUILD)/verdicts.md \
	  $(ONLY) $(ONLY_PROGRAMS)
	@$(PYTHON) tools/statement.py --build $(BUILD) --jobs $(JOBS) $(ONLY)

## fresh: the verdict matrix with every run made again, the cache of results
##      ignored (and then refreshed)
fresh: build
	$(PYTHON) tools/runner.py --build $(BUILD) --jobs $(JOBS) --fresh --markdown $(BUILD)/verdicts.md \
	  $(ONLY) $(ONLY_PROGRAMS)

## clean: remove the build folder $(BUILD) and everything in it (built
##      programs, made tests, the cache of results, reports)
clean:
	@case "$(BUILD)" in ""|/|.|..) echo "clean: will not remove '$(BUILD)'" >&2; exit 2;; esac
	rm -rf -- "$(BUILD)"

## setup: install the Debian packages the tools need and the machine lacks
setup:
	@sh tools/setup.sh

## build: configure and build every program and test into $(BUILD)
build: setup
	@# Configured once per build folder and setting; the build itself
	@# configures again when a CMakeLists.txt changes.
	@grep -qx "SANITIZE:BOOL=$(SANITIZE)" $(BUILD)/CMakeCache.txt 2>/dev/null || \
	  cmake -S . -B $(BUILD) -DSANITIZE=$(SANITIZE) -DPython3_EXECUTABLE=$(PYTHON) \
	  $(if $(CXX_COMPILER),-DCMAKE_CXX_COMPILER=$(CXX_COMPILER)) >/dev/null
	@# The build's lines are shown only when something was rebuilt or failed.
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory >$(BUILD)/build.log 2>&1; \
	  status=$$?; grep -v '] Built target ' $(BUILD)/build.log; exit $$status
	@$(PYTHON) tools/single.py --all --build $(BUILD)

## test: build and run the whole test suite (the failed tests listed again at
##      the end, their output above)
# One ctest schedules every test by what each declares it uses (its
# PROCESSORS, tests/CMakeLists.txt), JOBS in all.
test: build
	@rm -f $(BUILD)/ctest.log; \
	JOBS=$(JOBS) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -O $(BUILD)/ctest.log || { \
	  echo "make test: these tests failed (each one's output is above):"; \
	  sed -n '/^The following tests FAILED:/,$$ s/^[[:space:]]*[0-9][0-9]* - /  /p' $(BUILD)/ctest.log; \
	  exit 1; }

## statements: render every problem's statement, with its limits, subtasks and
##      examples filled in from the package, to $(BUILD)/statements/<problem>.html
##      and .pdf, with page images in $(BUILD)/statements/shots/
statements: build
	$(PYTHON) tools/statement.py --build $(BUILD) --jobs $(JOBS) $(ONLY)

## stress: stress a program against the main solution, smallest counterexample first
##      (exit 3, a failure, when the budget ran out before the largest size;
##      --seconds, 60 by default, bounds the search and the shrinking together):
##      make stress ARGS="lamps lamps_alt --mode 'random max=1' [--append]"
# A difference found (the tool's exit status 1) is the answer asked for, not
# a failure of make; any other failure still is.
stress: build
	@$(PYTHON) tools/stress.py --build $(BUILD) --jobs $(JOBS) $(ARGS) || [ $$? -eq 1 ]

## report: the verdict matrix with the smallest counterexample of every program
##      that must fail, as Markdown in $(BUILD)/report.md and as one
##      self-contained page $(BUILD)/report.html (screenshot $(BUILD)/report.png)
report: build
	$(PYTHON) tools/runner.py --build $(BUILD) --jobs $(JOBS) --report $(BUILD)/report.md \
	  --html $(BUILD)/report.html $(ONLY)
	$(PYTHON) tools/browser.py $(BUILD)/report.html --screenshot $(BUILD)/report.png --height 9000

## bench: time every full solution on its problem's largest tests against its
##      I/O floor, the growth of the slow ones, the verdict matrix against
##      its floor and the judge's own cost per run; also in $(BUILD)/bench.md
##      (ARGS="--problem pairs --runs 1" for one problem, one run each, and
##      neither the matrix nor the judge's cost)
bench: build
	@$(PYTHON) tools/bench.py --build $(BUILD) --markdown $(BUILD)/bench.md $(ARGS)
	@[ -n "$(ARGS)" ] || $(PYTHON) tools/bench_matrix.py --build $(BUILD) --markdown $(BUILD)/bench.md --append
	@[ -n "$(ARGS)" ] || $(PYTHON) tools/bench_judge.py --build $(BUILD) --markdown $(BUILD)/bench.md

## bench-matrix: the verdict matrix's wall time against its floor (program CPU
##      time / workers + the longest run), all cores and 2 workers; appended
##      to $(BUILD)/bench.md
bench-matrix: build
	$(PYTHON) tools/bench_matrix.py --build $(BUILD) --markdown $(BUILD)/bench.md --append

## fuzz: fuzz every program, validator and the checker with AFL++, built with
##      the sanitizers in $(BUILD)/fuzz, for SECONDS in all (default 240):
##      make fuzz SECONDS=600; report in $(BUILD)/fuzz.md, reproducers in
##      $(BUILD)/fuzz/findings/
fuzz: build
	@AFL_QUIET=1 cmake -S . -B $(BUILD)/fuzz -DSANITIZE=ON \
	  -DCMAKE_CXX_COMPILER=afl-clang-fast++ >/dev/null
	@AFL_QUIET=1 cmake --build $(BUILD)/fuzz -j $(JOBS) --target deliverables package_tools \
	  -- --no-print-directory
	$(PYTHON) tools/fuzz.py --build $(BUILD) --fuzz-build $(BUILD)/fuzz --seconds $(SECONDS) \
	  --jobs $(JOBS)

## mutants: judge single-line mutants of the full solutions on the test set and
##      search the survivors; writes $(BUILD)/mutants.md:
##      make mutants [ARGS="--program NAME --append"]
mutants: build
	$(PYTHON) tools/mutate.py --build $(BUILD) --jobs $(JOBS) $(ARGS)

## mutants-tools: plant faults into the tools one at a time (tools/searches/
##      mutants-tools.txt names the files and the tests that must catch them)
##      and write the kill rate and every survivor to $(BUILD)/mutants-tools.md
mutants-tools: build
	$(PYTHON) tools/mutants_tools.py --build $(BUILD) --jobs $(JOBS) $(ARGS)

## minimise: the smallest sub-plan that keeps every expectation and kills every
##      mutant the whole plan kills, verified by judging it again; changes
##      nothing unless ARGS="--apply" (the tests that can go commented out)
minimise: build
	$(PYTHON) tools/minimise.py --build $(BUILD) --jobs $(JOBS) $(ARGS)

## export: write every problem as a contest-system package into $(BUILD)/export/:
##      cms/<problem>/ (a CMS task folder in the italy_yaml format),
##      polygon/<problem>/ (a Polygon package), kattis/<problem>/ (a Kattis-format
##      problem package)
export: build
	$(PYTHON) tools/export.py --build $(BUILD)

## new-problem: a new problem from the templates, passing make at once:
##      make new-problem NAME=x writes package/x/ and the program folder x/
new-problem:
	@[ -n "$(NAME)" ] || { echo "usage: make new-problem NAME=x" >&2; exit 2; }
	@$(PYTHON) tools/new_problem.py $(NAME)

## cluster-up: a Dask cluster on this machine, HOSTS worker hosts (default 3),
##      each in a network namespace of its own, mutual TLS; prints the
##      CLUSTER and CLUSTER_CONFIG settings that send the runs to it
cluster-up:
	$(PYTHON) tools/cluster/cluster.py up --hosts $(HOSTS) --dir $(BUILD)/cluster $(ARGS)

## cluster-down: stop the cluster that cluster-up started
cluster-down:
	$(PYTHON) tools/cluster/cluster.py down --dir $(BUILD)/cluster

## bench-cluster: the matrix (and with ARGS="--mutants PROBLEM/PROGRAM" one
##      program's mutants) through clusters of 1, 2 and 3 hosts, each pinned to
##      its share of the cores, against the local back end on one share, and
##      the cost of a run through the cluster; appended to $(BUILD)/bench.md
bench-cluster: build
	$(PYTHON) tools/cluster/bench.py --build $(BUILD) --markdown $(BUILD)/bench.md $(ARGS)

## help: list the targets
help:
	@sed -n 's/^## //p' Makefile | sed 's|$$(BUILD)|$(BUILD)|g'
