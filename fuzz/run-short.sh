#!/usr/bin/env bash
# A short fuzz pass for CI (about 10,000 inputs per target), so that the
# targets keep building and their properties keep holding. Configures its own
# clang build folder; exits non-zero on a crash or a broken property.
set -euo pipefail
cd "$(dirname "$0")/.."
exec fuzz/run.sh "${FUZZ_SHORT_RUNS:-10000}"
