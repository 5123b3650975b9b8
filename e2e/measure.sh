#!/usr/bin/env bash
# SourceCapture's speed and memory end to end under Wine, against the floor (the least waiting
# the stand-in browser allows, and a program of ours that only reads the copy and puts it into
# an edit control) and a minimal window program: makes pages of 10 KiB, 100 KiB, 1 MiB and
# 10 MiB and runs e2e_measure.exe in a private Xvfb display and Wine prefix, with the stand-in
# ready at once and as Chromium was measured. A benchmark, not a test; it takes about half an
# hour with 3 runs, most of it Wine's edit control and the 10 MiB page's load.
# Usage: measure.sh [<win32 build folder> [e2e_measure options, e.g. --runs 5]]; without a
# folder it builds the win32 preset first.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

if [ $# -ge 1 ]; then
    build="$(cd "$1" && pwd)"
    shift
else
    cd "$SC_ROOT"
    sc_ensure_packages cmake make $(sc_win32_packages)
    sc_log "win32 build"
    cmake --preset win32 >/dev/null
    cmake --build --preset win32
    build="$SC_ROOT/build/win32"
fi

trap sc_wine_stop EXIT
sc_wine_start "$build"

pages="$build/perf/pages"
mkdir -p "$pages"
args=()
for size in $((10 * 1024)) $((100 * 1024)) $((1024 * 1024)) $((10 * 1024 * 1024)); do
    page="$pages/page-$size.html"
    sh "$SC_ROOT/e2e/pages/make_large.sh" "$page" "$size"
    args+=(--page "$(sc_winpath "$page")")
done

sc_log "measuring (half an hour or so)"
wine "$build/e2e_measure.exe" --runs 3 "${args[@]}" "$@"
