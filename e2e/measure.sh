#!/usr/bin/env bash
# SourceCapture's speed and memory end to end under Wine, against the floor (the least waiting
# the stand-in browser allows, and a program of ours that only reads the copy and puts it into
# an edit control) and a minimal window program: makes pages of 10 KiB, 100 KiB, 1 MiB and
# 4 MiB, a 1 MiB page whose source does not end with </html> and a 1 MiB text/plain source,
# and runs e2e_measure.exe in a private Xvfb display and Wine prefix, with the stand-in ready
# at once and as Chromium was measured (its source tab's renderer process burning a core while
# the source loads and while it copies). A benchmark, not a test; it takes about twenty minutes
# with 3 runs, most of it Wine's edit control and the loads.
# Usage: measure.sh [<win32 build folder> [--rows LIST] [e2e_measure options, e.g. --runs 5]];
# without a folder it builds the win32 preset first. --rows measures some rows alone, a comma
# list of 10KiB, 100KiB, 1MiB, 4MiB, 1MiB-no-end and 1MiB-text (default: all of them).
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

rows="10KiB,100KiB,1MiB,4MiB,1MiB-no-end,1MiB-text"
if [ "${1:-}" = "--rows" ]; then
    rows="${2:?--rows needs a list}"
    shift 2
fi
for row in ${rows//,/ }; do
    case "$row" in
    10KiB | 100KiB | 1MiB | 4MiB | 1MiB-no-end | 1MiB-text) ;;
    *)
        sc_log "unknown row $row (rows: 10KiB,100KiB,1MiB,4MiB,1MiB-no-end,1MiB-text)"
        exit 64
        ;;
    esac
done
wanted() { case ",$rows," in *",$1,"*) return 0 ;; *) return 1 ;; esac }

trap sc_wine_stop EXIT
sc_wine_start "$build"

pages="$build/perf/pages"
mkdir -p "$pages"
args=()
for row in 10KiB:$((10 * 1024)) 100KiB:$((100 * 1024)) 1MiB:$((1024 * 1024)) 4MiB:$((4 * 1024 * 1024)); do
    wanted "${row%%:*}" || continue
    size="${row#*:}"
    page="$pages/page-$size.html"
    sh "$SC_ROOT/e2e/pages/make_large.sh" "$page" "$size"
    args+=(--page "$(sc_winpath "$page")")
done
for kind in no-end.html plain.txt; do
    case "$kind" in no-end.html) wanted 1MiB-no-end || continue ;; *) wanted 1MiB-text || continue ;; esac
    page="$pages/page-1048576-$kind"
    sh "$SC_ROOT/e2e/pages/make_kind.sh" "${kind%.*}" "$page" $((1024 * 1024))
    args+=(--page "$(sc_winpath "$page")")
done

[ ${#args[@]} -gt 0 ] || { sc_log "no row to measure"; exit 64; }
sc_log "measuring (twenty minutes or so for all the rows)"
wine "$build/e2e_measure.exe" --runs 3 "${args[@]}" "$@"
