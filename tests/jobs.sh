#!/bin/sh
# jobs.sh N COMMAND...: runs COMMAND with JOBS=N, the programs the test runs
# at once as CTest counts it (its PROCESSORS), or with the JOBS that make
# hands on when that is fewer.
set -eu
n=$1
shift
if [ -n "${JOBS:-}" ] && [ "$JOBS" -lt "$n" ]; then
  n=$JOBS
fi
JOBS=$n exec "$@"
