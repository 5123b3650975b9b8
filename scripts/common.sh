# Shared by the README's commands: package set-up on Debian 12 and the Wine environment.
# Sourced, not run.

SC_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

sc_log() { printf '== %s\n' "$*" >&2; }

sc_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages of the list that are missing. Names ending in :i386 need the
# i386 architecture, which is added first.
sc_ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    sc_log "installing ${missing[*]}"
    if printf '%s\n' "${missing[@]}" | grep -q -e ':i386$' -e '^wine32$' &&
        ! dpkg --print-foreign-architectures | grep -qx i386; then
        sc_as_root dpkg --add-architecture i386
    fi
    sc_as_root apt-get update -qq
    sc_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

sc_host_packages() { echo cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev; }
# The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
sc_fuzz_packages() { echo clang libclang-rt-14-dev; }
# The Linux edition and its real-browser tests: Qt 6 Widgets, the X11 extensions it uses, and
# the desktop the tests run: Xvfb, openbox, xdotool, Debian's Chromium and Firefox ESR;
# dpkg-dev for the Debian package (cpack finds its dependencies with dpkg-shlibdeps).
sc_linux_packages() {
    echo cmake make g++ libgtest-dev qt6-base-dev qt6-qpa-plugins libx11-dev libxtst-dev \
        libxfixes-dev libxres-dev xvfb xauth openbox xdotool chromium firefox-esr python3 \
        fonts-dejavu-core fonts-liberation imagemagick dpkg-dev dbus-daemon dbus-bin dunst trayer \
        libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev qt6-wayland sway pkg-config
}
sc_win32_packages() { echo g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32 xvfb xauth imagemagick; }

# A private Wine prefix and a private X display for one run; sc_wine_stop undoes both.
# SC_WINEDEBUG, when set, takes the place of WINEDEBUG=-all (e.g. -all,+debugstr).
sc_wine_start() {
    local build="$1"
    export WINEPREFIX="$build/wineprefix"
    export WINEDEBUG=${SC_WINEDEBUG:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win32
    mkdir -p "$build"
    # Xvfb picks a free display itself and writes its number once it accepts clients, so runs
    # side by side never race for one.
    local number="$build/.xvfb-display"
    rm -f "$number"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
    SC_XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.1; done
    [ -s "$number" ] || { sc_log "Xvfb did not start"; return 1; }
    export DISPLAY=":$(head -n1 "$number")"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        sc_log "making the Wine prefix $WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
    fi
    # Xvfb runs no window manager, and Wine waits 2 s for one at every managed window it
    # closes; unmanaged windows it frames and places itself, at once.
    if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    fi
    wineserver -w 2>/dev/null || true
}

# The Windows path of a file under Wine: drive Z: is the root of the Linux file system.
sc_winpath() {
    printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"
}

sc_wine_stop() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    [ -n "${SC_XVFB_PID:-}" ] && kill "$SC_XVFB_PID" 2>/dev/null || true
    SC_XVFB_PID=
}
