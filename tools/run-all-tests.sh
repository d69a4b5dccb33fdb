#!/usr/bin/env bash
# Builds everything and runs every test: the release build (core and GUI tests, the app smoke
# tests, a short benchmark pass), the headless core under AddressSanitizer + UndefinedBehavior-
# Sanitizer, the threading stress tests under ThreadSanitizer, and bounded fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
# The compiler cache settings live in CMakeLists.txt, shared with every other build.
export CTEST_OUTPUT_ON_FAILURE=1

PIDS_TO_STOP=()
cleanup() {
    for pid in "${PIDS_TO_STOP[@]:-}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

# Each stage's time goes into the summary at the end.
STAGE_NAME=""
STAGE_START=0
RUN_START=$(date +%s)
STAGE_TIMES=()
end_stage() {
    if [ -n "$STAGE_NAME" ]; then
        STAGE_TIMES+=("$(printf '%5d s  %s' $(( $(date +%s) - STAGE_START )) "$STAGE_NAME")")
    fi
}
section() {
    end_stage
    STAGE_NAME="$*"
    STAGE_START=$(date +%s)
    echo; echo "=== $* ==="
}

# Every program the tests start is here and comes from a package install-deps.sh installs.
section "Tools"
bash tools/check-tools.sh
python3 tools/check-layers.py
bash tools/check-format.sh

# Sanitizer builds: light optimisation and line tables only, which keeps reports readable and
# the builds short on a two-core machine.
SANITIZER_OPT_FLAGS="-O1 -g1 -DNDEBUG"

# ---------------------------------------------------------------------------------------------
section "Release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$JOBS"

section "Core tests (headless)"
(cd build && ctest -L core -j "$JOBS" --timeout 300)

# ctest starts each test in a process of its own; one process in a random order shows a test
# that depends on what ran before it. The seed is printed for a rerun in the same order.
section "Core tests in one process, shuffled"
SHUFFLE_SEED=${SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
echo "gtest shuffle seed: ${SHUFFLE_SEED}"
./build/lurvex_core_tests --gtest_shuffle --gtest_random_seed="$SHUFFLE_SEED" --gtest_brief=1

# A flaky threading test fails only now and then: repeat them. One pass is about 10 s of test
# time in this build, several times that under ThreadSanitizer.
section "Threading tests, repeated"
(cd build && ctest -L core -R "Threading" -j "$JOBS" --timeout 300 --repeat until-fail:"${THREADING_REPEATS:-10}")

section "Third-party VST3 instruments for the plug-in tests (the tests skip when the archive cannot be reached)"
bash tools/fetch-dpf-plugins.sh build/dpf-vst3

section "GUI and application tests (Xvfb)"
# The server picks a free display number itself and writes it once it accepts clients: a lock
# file tells only of servers under this /tmp, not of one in a container sharing the network.
DISPLAY_FILE=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$DISPLAY_FILE" >/dev/null 2>&1 &
PIDS_TO_STOP+=($!)
for _ in $(seq 1 100); do [ -s "$DISPLAY_FILE" ] && break; sleep 0.1; done
[ -s "$DISPLAY_FILE" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$DISPLAY_FILE")"
rm -f "$DISPLAY_FILE"
# One at a time: tests that type into a window need the keyboard focus, which a second test's
# window on the same display would take.
(cd build && ctest -L gui -j 1 --timeout 300)
env -u DISPLAY ./build/lurvex_contact_sheet build/contact-sheet.png  # artwork review sheet, drawn headless
env -u DISPLAY ./build/lurvex_render_editor build/editor.png  # the editor at its design size, drawn headless

section "Benchmarks (short pass)"
BENCH_LOG=$(mktemp --tmpdir lurvex-bench.XXXXXX)
./build/lurvex_bench --benchmark_min_time=0.01 >"$BENCH_LOG" 2>&1 || { cat "$BENCH_LOG"; rm -f "$BENCH_LOG"; exit 1; }
grep -E "^(BM_|-----|Benchmark)" "$BENCH_LOG" || true
rm -f "$BENCH_LOG"

# ---------------------------------------------------------------------------------------------
section "Core tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLURVEX_CORE_ONLY=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$SANITIZER_OPT_FLAGS" -DLURVEX_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$JOBS"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest -L core -j "$JOBS" --timeout 600)

section "Threading stress tests under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLURVEX_CORE_ONLY=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$SANITIZER_OPT_FLAGS" -DLURVEX_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$JOBS"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest -L core -R "Threading" -j "$JOBS" --timeout 600 --repeat until-fail:"${TSAN_THREADING_REPEATS:-3}")

# ---------------------------------------------------------------------------------------------
if [ -f tests/fuzz/CMakeLists.txt ]; then
    section "Fuzzing (${FUZZ_SECONDS} s per target or its count of executions, clang + libFuzzer + ASan/UBSan)"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DLURVEX_CORE_ONLY=ON -DLURVEX_FUZZ=ON >/dev/null
    cmake --build build-fuzz -j "$JOBS" --target lurvex_fuzzers
    # Every crash ever found stays as a regression case and must pass first.
    for fuzzer in build-fuzz/tests/fuzz/fuzz_*; do
        [ -x "$fuzzer" ] || continue
        name=$(basename "$fuzzer")
        regressions="tests/fuzz/regressions/${name#fuzz_}"
        if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
            log=$(mktemp)
            "$fuzzer" "$regressions"/* >"$log" 2>&1 || { cat "$log"; rm -f "$log"; exit 1; }
            echo "--- ${name}: $(ls "$regressions" | wc -l) regression cases pass"
            rm -f "$log"
        fi
    done
    # The targets run side by side, JOBS at a time, each for FUZZ_SECONDS or to its count of
    # executions (tests/fuzz/runs.txt).
    fuzz_one() {
        local fuzzer=$1 name corpus_src work max_len runs factor seconds status
        name=$(basename "$fuzzer")
        corpus_src="tests/fuzz/corpus/${name#fuzz_}"
        work=$(mktemp -d)
        [ -d "$corpus_src" ] && cp -r "$corpus_src/." "$work/"
        # Targets that read whole files get inputs as large as the sizes where trouble starts.
        max_len=$(awk -v n="${name#fuzz_}" '$1 == n { print $2 }' tests/fuzz/max_len.txt 2>/dev/null)
        # Targets with an execution count run to it, within their multiple of FUZZ_SECONDS.
        read -r runs factor < <(awk -v n="${name#fuzz_}" '$1 == n { print $2, $3 }' tests/fuzz/runs.txt 2>/dev/null) || true
        seconds=$((FUZZ_SECONDS * ${factor:-1}))
        # A slow input can leave the fuzzer stuck in its own time-out report: end it as a failure.
        # -reload=0: each target is the only process on its corpus folder, and rereading it every
        # second only runs again the inputs the fuzzer itself has just written there.
        status=0
        timeout --signal=KILL $((seconds + 120)) \
            "$fuzzer" -max_total_time="$seconds" ${runs:+-runs=$runs} -timeout=10 -rss_limit_mb=2048 -reload=0 \
                      ${max_len:+-max_len=$max_len} -artifact_prefix="$work/" "$work" >"$work.log" 2>&1 \
            || status=$?
        echo "--- ${name}: $(grep -E '^(Done|#[0-9]+ *DONE)' "$work.log" | tail -n 1)"
        if [ "$status" -ne 0 ]; then
            # The work folder goes away with the run: show the input itself, so it can be kept
            # as a regression case. The fuzzer's report comes after it, and the name of the target
            # last, since a CI log is often read from its end.
            for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/slow-unit-*; do
                [ -f "$artifact" ] || continue
                if [ "$(stat -c %s "$artifact")" -le 65536 ]; then
                    echo "--- ${name}: $(basename "$artifact") as base64:"
                    base64 -w 100 "$artifact"
                else
                    echo "--- ${name}: $(basename "$artifact") is $(stat -c %s "$artifact") bytes, too long to show"
                fi
            done
            echo "--- ${name}: the end of its report:"
            grep -v -E '^(#[0-9]+ +(NEW|REDUCE|pulse|INITED|RELOAD)|"|###### )' "$work.log" | tail -n 40
            echo "--- ${name} failed (exit status ${status})"
            echo "$name" >>"$fuzz_failures"
        fi
        rm -rf "$work" "$work.log"
        return "$status"
    }
    # The longest first; a slot goes to the next target as soon as any target ends.
    fuzzers=()
    for name in $(awk '!/^#/ && NF { print $1 }' tests/fuzz/runs.txt); do
        if [ -x "build-fuzz/tests/fuzz/fuzz_$name" ]; then fuzzers+=("build-fuzz/tests/fuzz/fuzz_$name"); fi
    done
    for fuzzer in build-fuzz/tests/fuzz/fuzz_*; do
        if [ -x "$fuzzer" ] && [[ " ${fuzzers[*]} " != *" $fuzzer "* ]]; then fuzzers+=("$fuzzer"); fi
    done
    # In a subshell of its own, whose only children are the fuzzers (wait -n sees no other job).
    run_fuzzers() {
        local running=0 failed=0
        for fuzzer in "${fuzzers[@]}"; do
            if [ "$running" -ge "$JOBS" ]; then
                wait -n || failed=1
                running=$((running - 1))
            fi
            fuzz_one "$fuzzer" &
            running=$((running + 1))
        done
        while [ "$running" -gt 0 ]; do
            wait -n || failed=1
            running=$((running - 1))
        done
        [ "$failed" -eq 0 ]
    }
    fuzz_failures=$(mktemp)
    if ! (run_fuzzers); then
        echo "a fuzz target failed: $(sort "$fuzz_failures" | tr '\n' ' ')"
        rm -f "$fuzz_failures"
        exit 1
    fi
    rm -f "$fuzz_failures"
fi

end_stage
STAGE_NAME=""
echo
echo "=== Stage times ==="
printf '%s\n' "${STAGE_TIMES[@]}"
printf '%5d s  total\n' $(( $(date +%s) - RUN_START ))
section "All tests passed"
