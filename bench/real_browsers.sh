#!/usr/bin/env bash
# Benchmark of the Linux edition against Debian's real Chromium and Firefox ESR (not a test):
# N captures per browser and page size (10 KB to 10 MB) under Xvfb with openbox, each
# classified exact / flagged as possibly incomplete / nothing / wrong, the time from the press
# to the text shown (median, worst), and the browser's own floor (one late copy).
#   bench/real_browsers.sh [--trials N] [--trials-10mb N] [--browsers chromium,firefox]
#                          [--sizes 10KB,100KB,1MB,2MB,5MB,10MB] [--no-floor]
# The table goes to standard output and to build/linux/real_browsers.md.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
cd "$SC_ROOT"
sc_ensure_packages $(sc_linux_packages)
cmake --preset linux >/dev/null
cmake --build --preset linux >/dev/null
build="$SC_ROOT/build/linux"
exec python3 "$SC_ROOT/linux/tests/bench_real_browsers.py" --app "$build/sourcecapture" \
    --probe "$build/sc_xprobe" --work "$build/bench-real-browsers" \
    --table "$build/real_browsers.md" "$@"
