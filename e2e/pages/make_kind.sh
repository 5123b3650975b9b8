#!/bin/sh
# Writes a page of a kind that today's web serves to <out>, of at least <bytes> bytes:
#   no-end    HTML whose source does not end with </html>: the large page with its last
#             line left out and a cache's comment and a script after </body>
#   plain     text/plain: lines of text with markup characters, no tags of its own
#   one-line  a minified page: all of it on a single line
# The output depends only on <kind> and <bytes>.
set -eu

if [ $# -ne 3 ]; then
    echo "usage: $0 no-end|plain|one-line <out> <bytes>" >&2
    exit 2
fi
kind=$1
out=$2
bytes=$3
here=$(dirname "$0")
case $kind in
no-end)
    sh "$here/make_large.sh" "$out.tmp" "$bytes"
    # Everything but the closing </html> line.
    sed '$d' "$out.tmp" >"$out"
    rm -f "$out.tmp"
    printf '<!-- served from the edge cache, 2026-12-21 -->\n<script>window.cached = true;</script>\n' >>"$out"
    ;;
plain)
    LC_ALL=C awk -v target="$bytes" 'BEGIN {
        for (n = 0; written < target; n++) {
            line = sprintf("%06d key=value <not a tag> & \"quoted\" \t tab; déjà vu, Кириллица, 漢字", n)
            printf "%s\n", line
            written += length(line) + 1
        }
    }' >"$out"
    ;;
one-line)
    sh "$here/make_large.sh" "$out.tmp" "$bytes"
    # Line breaks become spaces; the file ends without one.
    tr '\n' ' ' <"$out.tmp" | sed 's/ *$//' >"$out"
    rm -f "$out.tmp"
    ;;
*)
    echo "$0: unknown kind $kind" >&2
    exit 2
    ;;
esac
