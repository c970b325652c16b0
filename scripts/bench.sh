#!/bin/sh
# Builds the benchmarks (Release) and runs every bench_* program, then repeats the ratio lines
# of all of them at the end. Extra arguments go to every program (e.g. --benchmark_filter=).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-"$root/build-bench"}
log=$(mktemp)
trap 'rm -f "$log" "$log.rc"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=$(for f in "$root"/bench/bench_*.cpp; do basename "$f" .cpp; done)
# shellcheck disable=SC2086  # one word per target
cmake --build "$build" -j2 --target $targets

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-vantiro.debug=false}"
status=0
for name in $targets; do
    exe=$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)
    if [ -z "$exe" ]; then
        echo "$name: not built" | tee -a "$log"
        status=1
        continue
    fi
    echo "== $name"
    # A pipeline's status is tee's, so the program's own is kept aside.
    rm -f "$log.rc"
    {
        rc=0
        "$exe" "$@" || rc=$?
        echo "$rc" >"$log.rc"
    } | tee "$log.one"
    if [ "$(cat "$log.rc" 2>/dev/null)" != 0 ]; then
        echo "$name: failed" >>"$log"
        status=1
    fi
    { echo "$name:"; grep -E ' = |, ratio ' "$log.one" | sed 's/^/  /'; } >>"$log"
    rm -f "$log.one"
done

echo
echo "== ratios"
cat "$log"
exit $status
