#!/bin/bash
# The Debian package of the Linux edition: cpack builds it from the build folder; it is
# unpacked into a scratch root (dpkg -x, nothing installed on the machine) and the program
# runs from there. Usage: package_test.sh BUILD_DIR VERSION
set -u
build="$1" version="$2"
work="$build/package-test"
rm -rf "$work" && mkdir -p "$work/root"
passed=0 failed=0
check() { # what, then the command that must succeed
    local what="$1"
    shift
    if "$@" >/dev/null 2>&1; then
        echo "PASS $what"
        passed=$((passed + 1))
    else
        echo "FAIL $what"
        failed=$((failed + 1))
    fi
}

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; }
deb="$work/sourcecapture_${version}_$(dpkg --print-architecture).deb"
check "cpack -G DEB builds $deb" test -s "$deb"
depends="$(dpkg-deb -f "$deb" Depends 2>/dev/null)"
echo "   Depends: $depends"
for p in libqt6widgets6 libqt6gui6 libqt6core6 libx11-6 libxtst6 libxfixes3 libxres1 qt6-qpa-plugins; do
    check "the package depends on Debian's $p" grep -Eq "(^|, )$p( |,|$)" <<<"$depends"
done
check "dpkg -x unpacks it" dpkg -x "$deb" "$work/root"
bin="$work/root/usr/bin/sourcecapture"
check "usr/bin/sourcecapture is there" test -x "$bin"
check "it looks for no library in the build folder" \
    bash -c "! readelf -d '$bin' | grep -Eq 'R(UN)?PATH'"
out="$(env -u DISPLAY "$bin" --version 2>&1)"
echo "   --version: $out"
check "sourcecapture --version from the scratch root says $version" test "$out" = "sourcecapture $version"
check "--help exits 0" env -u DISPLAY "$bin" --help
env -u DISPLAY "$bin" --no-such-option >/dev/null 2>&1
check "an unknown option exits 64" test $? -eq 64
desktop="$work/root/usr/share/applications/sourcecapture.desktop"
check "the menu entry runs sourcecapture" grep -qx 'Exec=sourcecapture' "$desktop"
man="$work/root/usr/share/man/man1/sourcecapture.1.gz"
check "the manual page is gzip'd troff with the version" \
    bash -c "gzip -dc '$man' | grep -q '^\.TH SOURCECAPTURE 1 .*SourceCapture $version'"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
