#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded number
# of inputs, then prints the figures. Exits non-zero when a target crashes,
# breaks one of its properties, hangs or leaks.
#
#   fuzz/run.sh                  1,000,000 inputs per target
#   fuzz/run.sh 10000            another count
#   FUZZ_SEED=7 fuzz/run.sh      another random seed (default 1)
#   FUZZ_BUILD=dir fuzz/run.sh   another build folder (default build-fuzz)
#
# Each target starts from its seed corpus in fuzz/corpus/<target>; what it
# finds goes to <build>/corpus/<target> (emptied first, so a run with the same
# seed and count repeats), and a failing input to <build>/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-1000000}
seed=${FUZZ_SEED:-1}
build=${FUZZ_BUILD:-build-fuzz}
targets=(fuzz_hexcodec fuzz_response fuzz_polltick)
# Longest input: a request text, an answer of four reads, an operation list.
max_len=4096
# An input that takes longer than this counts as a hang.
timeout_s=10

if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ not found (scripts/install-deps.sh test installs clang and libclang-rt-14-dev)" >&2
    exit 1
fi
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 >/dev/null

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp"
# Whole stacks of every allocation: Qt is built without frame pointers, so
# the fast unwinder stops in it and a suppression could not tell whose a
# leak is.
export ASAN_OPTIONS=fast_unwind_on_malloc=0
export UBSAN_OPTIONS=print_stacktrace=1
mkdir -p "$build/artifacts" "$build/logs"

# The value of one of libFuzzer's final "stat::name: value" lines.
stat() { sed -n "s/^stat::$1: *//p" "$2" | tail -1; }

failed=0
rows=()
for t in "${targets[@]}"; do
    work="$build/corpus/$t"
    log="$build/logs/$t.log"
    rm -rf "$work"
    mkdir -p "$work"
    command=("$build/$t" -runs="$runs" -seed="$seed" -max_len="$max_len" -timeout="$timeout_s"
             -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "$work" "fuzz/corpus/$t")
    echo "fuzz: ${command[*]}"
    start=$(date +%s%N)
    if "${command[@]}" >"$log" 2>&1; then
        result=ok
    else
        result="FAILED (see $log)"
        failed=1
        grep -E 'ERROR|property violated|SUMMARY|Test unit written' "$log" | head -20 >&2 || true
    fi
    end=$(date +%s%N)
    units=$(stat number_of_executed_units "$log")
    seconds=$(awk "BEGIN { printf \"%.1f\", ($end - $start) / 1e9 }")
    coverage=$(sed -n 's/^#[0-9]*[[:space:]]*DONE .*cov: \([0-9]*\).*/\1/p' "$log" | tail -1)
    rows+=("$(printf '%-14s %10s %9s %8s %9s %9s %9s  %s' "$t" "${units:--}" "$seconds" \
        "$(awk "BEGIN { if ($seconds > 0) printf \"%d\", ${units:-0} / $seconds }")" "${coverage:--}" \
        "$(ls "$work" | wc -l)" "$(stat peak_rss_mb "$log")" "$result")")
done

echo
printf '%-14s %10s %9s %8s %9s %9s %9s  %s\n' target inputs seconds exec/s coverage "new units" "RSS (MB)" result
printf '%s\n' "${rows[@]}"
exit "$failed"
