#!/usr/bin/env bash
# Benchmark of the Linux edition against Debian's real Chromium and Firefox ESR (not a test):
# N captures per browser, kind of page (ending with </html>; a comment after </body> and no
# </html>; text/plain) and size (10 KB to 10 MB) under Xvfb with openbox, each classified
# exact / flagged as possibly incomplete / nothing / wrong, the time from the press to the text
# shown (median, worst) against the goal, keys that reached the page's tab, tabs of the user's
# closed and source tabs left open, and the browser's own floor (one late copy) in the same run.
#   bench/real_browsers.sh [--trials N] [--trials-10mb N] [--browsers chromium,firefox]
#                          [--sizes 10KB,100KB,1MB,2MB,5MB,10MB] [--kinds html,nohtml,text]
#                          [--floor-repeats N] [--no-floor] [--compare OTHER_APP]
# The table goes to standard output and to BUILD/real_browsers.md, where BUILD is build/linux
# or $SC_LINUX_BUILD.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
cd "$SC_ROOT"
sc_ensure_packages $(sc_linux_packages)
build="${SC_LINUX_BUILD:-$SC_ROOT/build/linux}"
cmake --preset linux -B "$build" >/dev/null
cmake --build "$build" -j8 >/dev/null
exec python3 "$SC_ROOT/linux/tests/bench_real_browsers.py" --app "$build/sourcecapture" \
    --probe "$build/sc_xprobe" --work "$build/bench-real-browsers" \
    --table "$build/real_browsers.md" "$@"
