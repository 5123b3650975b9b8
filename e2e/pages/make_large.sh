#!/bin/sh
# Writes an HTML page of at least <bytes> bytes to <out>: LF line breaks, mixed ASCII,
# accented Latin, Cyrillic, CJK and emoji text, markup, entities, tabs, long and blank lines.
# The output depends only on <bytes>.
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 <out> <bytes>" >&2
    exit 2
fi
out=$1
bytes=$2
case $bytes in
'' | *[!0-9]*)
    echo "$0: <bytes> must be a number" >&2
    exit 2
    ;;
esac

# Byte lengths, not characters: the C locale makes awk count bytes.
LC_ALL=C awk -v target="$bytes" '
function emit(line) {
    printf "%s\n", line
    written += length(line) + 1
}
BEGIN {
    text[0] = "Plain ASCII text with <b>bold</b>, <i>italic</i> and an &amp; entity."
    text[1] = "Accented Latin: déjà vu, façade, naïve, Größe, Øresund, señor."
    text[2] = "Кириллица: съешь же ещё этих мягких французских булок."
    text[3] = "漢字とかな：我能吞下玻璃而不伤身体。日本語のテキスト。"
    text[4] = "Emoji outside the basic plane: 😀 🎉 𝄞 and symbols € © ≤ ∞."
    text[5] = "\tA line that starts with a tab and ends with spaces   "
    emit("<!DOCTYPE html>")
    emit("<html lang=\"mul\">")
    emit("<head>")
    emit("<meta charset=\"utf-8\">")
    emit("<title>Large page</title>")
    emit("</head>")
    emit("<body>")
    closing = length("</body>\n</html>\n")
    for (n = 0; written + closing < target; n++) {
        emit("<section id=\"s" n "\">")
        emit("<h2>Section " n "</h2>")
        emit("<p>" text[n % 6] "</p>")
        emit("<p>" text[(n + 2) % 6] " " text[(n + 3) % 6] " " text[(n + 4) % 6] "</p>")
        if (n % 7 == 0)
            emit("")
        if (n % 11 == 0) {
            long = ""
            for (i = 0; i < 20; i++)
                long = long "word" i "-" n " "
            emit("<p class=\"long\">" long "</p>")
        }
        emit("<a href=\"/page?id=" n "&amp;q=x\">link " n "</a>")
        emit("</section>")
    }
    emit("</body>")
    emit("</html>")
}' >"$out"
