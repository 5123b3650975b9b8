#!/usr/bin/env bash
# Faults and load under Wine: the stress program in a private Xvfb display, against the exe
# and the stand-in browser of the build folder. Usage: run_stress.sh <win32 build folder>
# [stress options, e.g. --only <text>]
set -euo pipefail
build="$(cd "$1" && pwd)"
shift
source "$(dirname "$0")/../scripts/common.sh"

trap sc_wine_stop EXIT
sc_wine_start "$build"

out="$build/e2e-stress"
mkdir -p "$out/logs"
rm -f "$out/logs/"*.log

wine "$build/e2e.exe" stress \
    --page "$(sc_winpath "$SC_ROOT/e2e/pages/article.html")" \
    --logs "$(sc_winpath "$out/logs")" "$@"
