#!/usr/bin/env bash
# Builds the tests a second time with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or SANITIZE_BUILD_DIR) and runs them. The first report ends the test that made it.
# Benchmarks are not built here: they measure, they do not check.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${SANITIZE_BUILD_DIR:-$root/build-asan}

# GCC leaves float-cast-overflow out of "undefined"; a double from a file or an answer cast to
# an integer is exactly what the readers do, so it is asked for by name.
san="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
    -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1 -fno-omit-frame-pointer $san" \
    -DCMAKE_EXE_LINKER_FLAGS_SANITIZE="$san" \
    -DVANTIRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

# No strict_string_checks: it reports libxkbcommon's bounded strndup of an unterminated buffer
# when the real client starts on an X server (test_exit_paths), a read that strndup allows.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The accessibility walk replays controls on fresh windows for many minutes; under the
# sanitizers it would double CI's time. The pages it walks run under the sanitizers in their
# own tests.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600 -E '^test_access$'
