#!/usr/bin/env bash
# The whole-run benchmark: bench/whole_run.py says what it measures.
#   bench/whole_run.sh [--rounds N] [--build DIR] [--dir DIR] [--seed S]
exec python3 "$(dirname "$0")/whole_run.py" "$@"
