#!/usr/bin/env bash
# Builds the benchmarks (preset bench), runs every one of them a few times in one process with
# the repetitions interleaved, and prints the medians: the line-break normalisation and the
# text box fill against a plain copy of the same bytes, the shortcut parser per call, and the
# decoding of a shown copy's markup against a copy of its text.
# The raw figures stay in build/bench/results.json. Extra arguments go to the benchmark
# program (for example --benchmark_filter=Normalize).
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
cd "$SC_ROOT"

sc_ensure_packages $(sc_host_packages) python3

sc_log "building the benchmarks"
cmake --preset bench >/dev/null
cmake --build --preset bench

results="$SC_ROOT/build/bench/results.json"
sc_log "running the benchmarks (a minute or two)"
"$SC_ROOT/build/bench/bench/sc_bench" \
    --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_format=json \
    --benchmark_out="$results" \
    "$@" >/dev/null

python3 - "$results" <<'PY'
import json
import sys

with open(sys.argv[1]) as f:
    runs = json.load(f)["benchmarks"]
median = {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}


def gbps(name):
    return median[name]["bytes_per_second"] / 1e9


print("Line breaks: medians; ratio = throughput / memcpy's on the same bytes in the same run")
print(f"{'what':<15} {'breaks':<6} {'size':>6} {'GB/s':>7} {'memcpy GB/s':>12} {'ratio':>6}")
for what in ("Normalize", "AllocNormalize", "MemoSetText"):
    for breaks in ("LF", "CRLF", "Mixed"):
        for size in ("64KiB", "1MiB", "16MiB"):
            name, copy = f"{what}/{breaks}/{size}", f"Memcpy/{breaks}/{size}"
            if name in median and copy in median:
                print(f"{what:<15} {breaks:<6} {size:>6} {gbps(name):7.2f} {gbps(copy):12.2f} "
                      f"{gbps(name) / gbps(copy):6.2f}")

print()
print("Shortcuts: medians, ns per call")
for group in ("BM_ShortCutToKeys/", "BM_KeyNameToVk/", "BM_KeyNameToVkSweep"):
    for name in sorted(n for n in median if n.startswith(group)):
        print(f"{name.removeprefix('BM_'):<28} {1e9 / median[name]['items_per_second']:8.1f}")

print()
print("The shown copy's text from its markup: medians, ms (decode, restore, repeats) against one")
print("copy of the plain text; markup = the markup's size over the text's UTF-8")
for size in ("1", "5", "10"):
    name, floor = f"BM_TextAsTheViewShowsIt/{size}", f"BM_PlainTextCopy/{size}"
    if name in median and floor in median:
        ms = median[name]["real_time"]
        print(f"{size + ' MB':>6} {ms:8.1f} ms  plain copy {median[floor]['real_time']:6.2f} ms  "
              f"markup {median[name]['markup_per_text']:.2f}x  "
              f"{median[name]['bytes_per_second'] / 1e6:6.0f} MB/s of markup")
PY
echo "raw figures: $results"
