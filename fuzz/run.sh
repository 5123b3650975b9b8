#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset) and runs them side by side, each for the given
# number of seconds (30 unless told) on a fresh copy of its seed corpus, so that runs never
# write into the repository. Fails when any target reports a crash, a sanitizer finding, a leak
# or a timeout; the inputs that caused it stay in build/fuzz/runs/<target>/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
case "$seconds" in
'' | *[!0-9]*)
    echo "usage: fuzz/run.sh [seconds]" >&2
    exit 2
    ;;
esac
targets=(fuzz_ShortCutToKeys fuzz_KeyNameToVk fuzz_FormReader fuzz_SourceMarkup)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

runs=build/fuzz/runs
rm -rf "$runs"
for t in "${targets[@]}"; do
    mkdir -p "$runs/$t/corpus" "$runs/$t/artifacts"
    cp fuzz/corpus/"$t"/* "$runs/$t/corpus/"
    (
        status=0
        UBSAN_OPTIONS=print_stacktrace=1 build/fuzz/fuzz/"$t" -max_total_time="$seconds" \
            -print_final_stats=1 -timeout=10 -artifact_prefix="$runs/$t/artifacts/" \
            "$runs/$t/corpus" >"$runs/$t/log" 2>&1 || status=$?
        echo "$status" >"$runs/$t/status"
    ) &
done
wait

passed=0
failed=0
for t in "${targets[@]}"; do
    status=$(cat "$runs/$t/status")
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$t/log" | tail -n 1)
    findings=$(find "$runs/$t/artifacts" -type f | wc -l)
    if [ "$status" -eq 0 ] && [ "$findings" -eq 0 ] && [ -n "$execs" ]; then
        printf '%-22s passed  %12s executions in %s s\n' "$t" "$execs" "$seconds"
        passed=$((passed + 1))
    else
        printf '%-22s FAILED  exit status %s, %s executions, %s finding(s):\n' \
            "$t" "$status" "${execs:-no}" "$findings"
        find "$runs/$t/artifacts" -type f -printf '  %p\n'
        tail -n 40 "$runs/$t/log" | sed 's/^/  | /'
        failed=$((failed + 1))
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
