#!/usr/bin/env bash
# The end-to-end tests: the driver under Wine in a private Xvfb display, against the exe and
# the stand-in browser of the build folder. Usage: run_e2e.sh <win32 build folder> [driver
# options, e.g. --only <text>]
set -euo pipefail
build="$(cd "$1" && pwd)"
shift
source "$(dirname "$0")/../scripts/common.sh"

trap sc_wine_stop EXIT
sc_wine_start "$build"

# A page of a few megabytes, made here rather than shipped; Wine's edit control takes
# about 1.8 s per megabyte, so a few are enough to show that nothing is cut or slowed.
out="$build/e2e"
mkdir -p "$out/pages" "$out/logs"
rm -f "$out/logs/"*.log
sh "$SC_ROOT/e2e/pages/make_large.sh" "$out/pages/large.html" $((3 * 1024 * 1024))
# For the sources that load in 1 MiB steps: 1.6 Mi UTF-16 units, so one step before the end.
sh "$SC_ROOT/e2e/pages/make_large.sh" "$out/pages/step.html" 2000000
# A minified page of 1 MiB on one line, and 2 MB whose source does not end with </html>.
sh "$SC_ROOT/e2e/pages/make_kind.sh" one-line "$out/pages/one-line.html" $((1024 * 1024))
sh "$SC_ROOT/e2e/pages/make_kind.sh" no-end "$out/pages/no-end-large.html" 2000000

# The probe table first: Wine must still give each outcome that the simulation is held to.
wine "$build/e2e_probe.exe"

wine "$build/e2e.exe" driver \
    --pages "$(sc_winpath "$SC_ROOT/e2e/pages")" \
    --page "$(sc_winpath "$out/pages/large.html")" \
    --step-page "$(sc_winpath "$out/pages/step.html")" \
    --plain-page "$(sc_winpath "$SC_ROOT/e2e/pages/notes.txt")" \
    --long-line-page "$(sc_winpath "$out/pages/one-line.html")" \
    --no-end-page "$(sc_winpath "$out/pages/no-end-large.html")" \
    --logs "$(sc_winpath "$out/logs")" "$@"
