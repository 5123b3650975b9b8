#!/usr/bin/env bash
# Benchmark of the Linux edition on Wayland (not a test): headless sway, Debian's Chromium and
# Firefox ESR as native Wayland clients, N captures per browser, kind of page (HTML with
# </html>, HTML without it, text/plain) and size (10 KB to 5 MB) with --once, each classified
# exact / flagged / nothing / wrong, the time from the press to the text shown (median, worst)
# against the goal, and the browser's own floor (one late copy) in the same run.
#   bench/wayland_browsers.sh [--trials N] [--browsers chromium firefox]
#                             [--sizes 10k 100k 1m 2m 5m] [--kinds html nohtml text]
# The table goes to standard output and to BUILD/wayland-bench/wayland_bench.md, where BUILD is
# build/linux or $SC_LINUX_BUILD.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
cd "$SC_ROOT"
sc_ensure_packages $(sc_linux_packages)
build="${SC_LINUX_BUILD:-$SC_ROOT/build/linux}"
cmake --preset linux -B "$build" >/dev/null
cmake --build "$build" -j8 >/dev/null
exec python3 "$SC_ROOT/linux/tests/bench_wayland_browsers.py" --app "$build/sourcecapture" \
    --probe "$build/sc_wlprobe" --work "$build/wayland-bench" "$@"
