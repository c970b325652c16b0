#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or FUZZ_BUILD_DIR) and runs each for
# a bounded time from its seed corpus in fuzz/corpus/<target>/, then prints one line per target.
#   FUZZ_SECONDS  time per target (default 25)    FUZZ_TARGETS  a subset, space-separated
# A long run:  FUZZ_SECONDS=3600 scripts/fuzz.sh
# Inputs the fuzzer finds go to a scratch corpus, never into the repository's seeds; a crash,
# a hang (-timeout) or running out of memory (-rss_limit_mb) leaves its input in
# build-fuzz/artifacts/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-25}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTIRO_FUZZ=ON -DVANTIRO_BUILD_TESTS=OFF -DVANTIRO_BUILD_BENCH=OFF >/dev/null
targets=${FUZZ_TARGETS:-$(for f in fuzz/fuzz_*.cpp; do basename "$f" .cpp; done)}
# shellcheck disable=SC2086  # one word per target
cmake --build "$build" -j"$(nproc)" --target $targets

mkdir -p "$build/artifacts"
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
status=0
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for t in $targets; do
    work="$build/corpus/$t"
    mkdir -p "$work"
    log="$build/$t.log"
    echo "== $t (${seconds}s)"
    rc=0
    "$build/bin/$t" "$work" "fuzz/corpus/$t" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -malloc_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$t-" >"$log" 2>&1 || rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
    if [ "$rc" -eq 0 ]; then
        verdict="no crash, no hang"
    else
        status=1
        verdict="FAILED (exit $rc): $(grep -m1 -E 'ERROR: |fuzz check failed|runtime error' "$log" || echo 'see log')"
        tail -n 60 "$log"
    fi
    printf '%s: %s runs in %ss, peak RSS %s MB, corpus %s, %s\n' "$t" "${runs:-?}" "$seconds" \
        "${rss:-?}" "$(ls "$work" | wc -l)" "$verdict" | tee -a "$summary"
done
echo
echo "== fuzz summary"
cat "$summary"
exit $status
