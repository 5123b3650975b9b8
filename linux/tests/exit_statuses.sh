#!/usr/bin/env bash
# The program's exit statuses and messages that need no browser: usage errors, a save target
# that cannot be written, no X session, and --help and --version without one.
set -u
app="$1"
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
passed=0
failed=0
check() { # name, expected status, expected part of the output, command...
    local name="$1" want="$2" says="$3"
    shift 3
    local out status
    out=$("$@" 2>&1)
    status=$?
    if [[ $status == "$want" && "$out" == *"$says"* ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL $name: status $status (want $want), output: $out"
    fi
}
lines() { "$@" 2>&1 | wc -l; }
mkdir "$scratch/locked"
chmod 555 "$scratch/locked"
chattr +i "$scratch/locked" 2>/dev/null # read-only for root as well, where the file system can
locked_out=0
touch "$scratch/locked/probe" 2>/dev/null && { rm -f "$scratch/locked/probe"; locked_out=1; }

nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY)
check "--help without a display" 0 "usage: sourcecapture" "${nodisplay[@]}" "$app" --help
check "--version without a display" 0 "sourcecapture " "${nodisplay[@]}" "$app" --version
check "--version with more" 64 "see sourcecapture --help" "${nodisplay[@]}" "$app" --version x
check "an unknown option" 64 "unknown option" "${nodisplay[@]}" "$app" --bogus
if [[ $(lines "${nodisplay[@]}" "$app" --bogus) == 1 ]]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAIL a usage error is one line"; fi
check "no display: the window" 69 "DISPLAY is not set" "${nodisplay[@]}" "$app"
check "no display: --hotkey" 69 "X11 desktop session" "${nodisplay[@]}" "$app" --hotkey
check "no display: --once" 69 "X11" "${nodisplay[@]}" "$app" --once
check "Wayland without Xwayland" 69 "Wayland" env -u DISPLAY WAYLAND_DISPLAY=wayland-0 "$app" --once
check "a display that is not there" 69 "cannot be opened" env DISPLAY=:987 "$app" --once
check "--output into a missing folder" 73 "does not exist" "${nodisplay[@]}" "$app" --once \
    --output "$scratch/missing/out.html"
check "--save-dir missing" 73 "no such folder" "${nodisplay[@]}" "$app" --hotkey \
    --save-dir "$scratch/missing"
if [[ $locked_out == 0 ]]; then
    check "--output into a read-only folder" 73 "cannot be written" "${nodisplay[@]}" "$app" \
        --once --output "$scratch/locked/out.html"
    check "--save-dir read-only" 73 "cannot be written" "${nodisplay[@]}" "$app" --hotkey \
        --save-dir "$scratch/locked"
fi
chattr -i "$scratch/locked" 2>/dev/null
echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
