"""Pages of the kinds met on the web that a capture must get right, generated (the same bytes
for the same arguments), for the real-browser suite and the benchmark. Each HTML page of ours
carries KEY_SCRIPT: it tells the local server every key the page's tab gets and when the tab
is shown or closed, so a case can see a key that reached the page or a user's tab closed."""

import json
import random

# Reports keydown events and the tab's pageshow / pagehide to the server that sent the page
# (harness.Site records them). Capturing listeners on window see the keys before any of the
# page's own handlers.
KEY_SCRIPT = """<script>
(function () {
  function tell(kind, extra) {
    navigator.sendBeacon("/__event?page=" + encodeURIComponent(location.pathname) +
                         "&kind=" + kind + (extra || ""));
  }
  addEventListener("keydown", function (e) {
    tell("keydown", "&key=" + encodeURIComponent(e.key) + "&ctrl=" + (e.ctrlKey ? 1 : 0) +
         "&alt=" + (e.altKey ? 1 : 0));
  }, true);
  addEventListener("pageshow", function () { tell("show"); });
  addEventListener("pagehide", function () { tell("hide"); });
})();
</script>"""

# A clock in the title, four times a second (as mail and chat pages count unread messages).
CLOCK_SCRIPT = """<script>
setInterval(function () {
  document.title = "Clock " + new Date().toISOString().slice(11, 22);
}, 250);
</script>"""

# Keeps Ctrl+U from opening the page source, as some sites do.
GUARD_SCRIPT = """<script>
addEventListener("keydown", function (e) {
  if (e.ctrlKey && (e.key == "u" || e.key == "U")) {
    e.preventDefault();
    e.stopPropagation();
  }
}, true);
</script>"""

# The page's text field (the element with id "field") takes the focus as the page loads, as an
# autofocus search box does; the page tells the server the field's text every half second
# ("state") and at every edit ("input": Ctrl+U in a Firefox field erases what was typed before
# the caret), with whether the field has the focus.
FIELD_SCRIPT = """<script>
(function () {
  function field() { return document.getElementById("field"); }
  function tell(kind) {
    var f = field();
    if (!f) return;
    var value = f.isContentEditable ? f.textContent : f.value;
    navigator.sendBeacon("/__event?page=" + encodeURIComponent(location.pathname) +
                         "&kind=" + kind + "&value=" + encodeURIComponent(value) +
                         "&focused=" + (document.activeElement === f && document.hasFocus() ? 1 : 0));
  }
  addEventListener("load", function () { field().focus(); tell("state"); });
  document.addEventListener("input", function () { tell("input"); }, true);
  setInterval(function () { tell("state"); }, 500);
})();
</script>"""

# Keeps F6 for itself, as a page with keyboard shortcuts of its own may (both browsers let it:
# F6 in its field then leaves the focus there); with ctrl_l, Ctrl+L too, which then leaves the
# focus in the field as well.
def keep_keys_script(ctrl_l):
    return """<script>
addEventListener("keydown", function (e) {
  if (e.key == "F6"%s) {
    e.preventDefault();
    e.stopPropagation();
  }
}, true);
</script>""" % (' || (e.ctrlKey && (e.key == "l" || e.key == "L"))' if ctrl_l else "")

# What the guarded page shows: an HTML document as text, so that the page's rendered text
# starts with "<" and ends with "</html>" as a source does.
SNIPPET = """&lt;!DOCTYPE html&gt;
&lt;html&gt;
&lt;head&gt;&lt;title&gt;An example&lt;/title&gt;&lt;/head&gt;
&lt;body&gt;&lt;p&gt;Copy this page to start your own.&lt;/p&gt;&lt;/body&gt;
&lt;/html&gt;"""

WORDS = ["Grüße", "façade", "naïve", "Ærø", "smörgåsbord", "東京", "Straße", "©", "—",
         "€10", "Ωμέγα", "Приве́т", "😀", "lorem", "ipsum", "dolor", "sit", "amet",
         "capture", "source", "window", "&amp;", "&lt;tag&gt;", "<b>bold</b>", "line"]
# Without character references: Chromium's source view of a page still arriving can double
# a character where a reference straddles a network read (its own fault, every copy holds it).
WORDS_PLAIN = [w for w in WORDS if "&" not in w]
WORDS_ASCII = ["lorem", "ipsum", "dolor", "sit", "amet", "capture", "source", "window",
               "&amp;", "&lt;tag&gt;", "<b>bold</b>", "line", "page", "copy"]
WORDS_CJK = ["東京", "大阪", "日本語", "中文", "漢字", "ひらがな", "カタカナ", "北京", "上海",
             "한국어", "。", "、", "「引用」", "全角", "文字化け", "源代码", "页面", "复制"]
# Letters windows-1252 has and Latin-1 places differently or lacks (0x80 to 0x9f).
WORDS_1252 = ["façade", "naïve", "Ærø", "Œuvre", "€5", "“quoted”", "‘single’", "—", "–",
              "…", "©", "½", "ß", "Šárka", "Ÿ", "™", "†", "lorem", "ipsum", "dolor",
              "10\u00a0km"]

ENDINGS = {
    "html": "</body>\n</html>\n",
    # The document's end left out, as HTML allows; a cache's note after it.
    "comment": "</body>\n<!-- served from cache node 7 at 2026-12-21T20:00:00Z in 12 ms -->\n",
    "body": "</body>\n",
    "upper": "</BODY>\n</HTML>\n\n\n",
}


class Page:
    """One page: the bytes served under `name`, the text a capture of it must give, the
    part of its title to wait for (None: the browser titles it by its address), what the
    server adds (content type, rate) and the address to open (`entry`, a redirect)."""

    def __init__(self, name, data, expected, title=None, content_type=None, rate=None,
                 entry=None, reports_keys=True, clock=False, field=None):
        self.name = name
        self.data = data
        self.expected = expected
        self.title = title
        self.content_type = content_type
        self.rate = rate
        self.entry = entry or name
        self.reports_keys = reports_keys
        self.clock = clock
        # The page whose script reports the text field (FIELD_SCRIPT): this one, or the page
        # of its frame.
        self.field = field


def normalise(text):
    return text.replace("\r\n", "\n").replace("\r", "\n")


def paragraphs(rng, size, words=WORDS, start=0):
    """Lines of 40 to 120 characters of `words` in <p> elements, about `size` bytes (UTF-8)."""
    lines = []
    total = 0
    n = start
    while total < size:
        n += 1
        want = rng.randint(40, 120)
        parts = ['<p id="p%d">' % n]
        length = len(parts[0])
        while length < want:
            w = rng.choice(words)
            parts.append(w)
            length += len(w) + 1
        line = " ".join(parts) + "</p>"
        lines.append(line)
        total += len(line.encode()) + 1
    return lines


def html_text(size, title, seed, ending="html", words=WORDS, head="", body_top="",
              keys=True, lang="en", charset="utf-8"):
    """An HTML document of about `size` bytes as text: the head (title, `head`, the key
    reporter), `body_top`, paragraphs of `words`, then `ENDINGS[ending]`."""
    rng = random.Random(seed * 1000003 + size)
    top = ["<!DOCTYPE html>", '<html lang="%s">' % lang, "<head>"]
    if charset:
        top.append('<meta charset="%s">' % charset)
    if title is not None:
        top.append("<title>%s</title>" % title)
    if head:
        top.append(head)
    if keys:
        top.append(KEY_SCRIPT)
    top += ["</head>", "<body>"]
    if body_top:
        top.append(body_top)
    text = "\n".join(top) + "\n"
    tail = ENDINGS[ending]
    body = paragraphs(rng, size - len(text.encode()) - len(tail.encode()), words)
    return text + "\n".join(body) + "\n" + tail


def html_page(name, size, title, seed=1, **kwargs):
    text = html_text(size, title, seed, **kwargs)
    return Page(name, text.encode(), text, title)


def text_page(name, size, seed=1):
    """A text/plain document: lines of words that do not start with "<"."""
    rng = random.Random(seed * 7919 + size)
    lines = ["Release notes, plain text (Grüße, 東京)", ""]
    total = sum(len(line.encode()) + 1 for line in lines)
    n = 0
    while total < size:
        n += 1
        words = ["%d." % n]
        while sum(len(w) + 1 for w in words) < rng.randint(40, 120):
            words.append(rng.choice(WORDS_PLAIN))
        line = " ".join(words)
        lines.append(line)
        total += len(line.encode()) + 1
    text = "\n".join(lines) + "\n"
    return Page(name, text.encode(), text, None, reports_keys=False)


def json_page(name, size, seed=1):
    """A JSON document (application/json), pretty-printed, non-ASCII kept as is."""
    rng = random.Random(seed * 104729 + size)
    items = []
    total = 0
    while total < size:
        item = {"id": len(items) + 1, "name": " ".join(rng.choice(WORDS_PLAIN) for _ in range(3)),
                "tags": [rng.choice(WORDS_PLAIN) for _ in range(rng.randint(0, 4))],
                "price": round(rng.random() * 100, 2), "stock": rng.random() < 0.5}
        items.append(item)
        total += len(json.dumps(item, ensure_ascii=False).encode()) + 10
    text = json.dumps({"items": items, "count": len(items)}, ensure_ascii=False, indent=2) + "\n"
    return Page(name, text.encode(), text, None, reports_keys=False)


def html_in_text_page(name, size, title, steps=(1 << 20, 2 << 20)):
    """An ASCII page with "</html>" at the end of lines of a script string, one of them ending
    exactly at each offset of `steps` (Chromium's source tab hands out a loading source in
    steps of 1 MiB): a copy cut at such a step ends with "</html>" as the whole one does."""
    rng = random.Random(size)
    text = html_text(0, title, 3, words=WORDS_ASCII, ending="html")
    head, tail = text[:-len(ENDINGS["html"])], ENDINGS["html"]
    out = [head]
    length = len(head)
    n = 0
    for step in steps:
        # Paragraphs up to a little before the step, then the script, its lines ending with
        # "</html>", padded so that one line's end falls on the step exactly.
        body = paragraphs(rng, step - 3000 - length, WORDS_ASCII, start=n)
        n += len(body)
        chunk = "\n".join(body) + "\n" if body else ""
        out.append(chunk)
        length += len(chunk)
        script = ["<script>", "var saved = [`"]
        s = "\n".join(script) + "\n"
        out.append(s)
        length += len(s)
        k = 0
        while True:
            k += 1
            line = "<html><body><p>saved draft %d</p></body></html>" % k
            if length + len(line) + 1 + 200 > step:
                break
            out.append(line + "\n")
            length += len(line) + 1
        # One line whose "</html>" ends at `step` exactly, then more of the same.
        fill = step - length - len("<p></p></html>")
        line = "<p>" + "x" * fill + "</p></html>"
        out.append(line + "\n")
        length += len(line) + 1
        assert length - 1 == step
        for k in range(40):
            line = "<html><body><p>saved copy %d</p></body></html>" % k
            out.append(line + "\n")
            length += len(line) + 1
        s = "`];\n</script>\n"
        out.append(s)
        length += len(s)
    body = paragraphs(rng, size - length - len(tail), WORDS_ASCII, start=n)
    out.append("\n".join(body) + "\n" if body else "")
    out.append(tail)
    text = "".join(out)
    assert all(text[:step].endswith("</html>") for step in steps)
    return Page(name, text.encode(), text, title)


def one_line_page(name, size, title):
    """A minified page: the whole document on one line, no line break at all."""
    text = html_text(size, title, 5).replace("\n", "")
    return Page(name, text.encode(), text, title)


def step_reference_page(name, title, steps=(1 << 20, 2 << 20)):
    """An ASCII page whose character references are cut by Chromium's load steps of 1 MiB: at
    the first step "&l|t;", at the second "&nbsp|;" (Chromium's source view shows them as
    "&llt;" and "&nbspnbsp;" on a fast load); no other reference anywhere."""
    words = [w for w in WORDS_ASCII if "&" not in w]
    rng = random.Random(len(name))
    text = html_text(0, title, 7, words=words, ending="html")
    head, tail = text[:-len(ENDINGS["html"])], ENDINGS["html"]
    out = head
    for step, reference, before in zip(steps, ("&lt;", "&nbsp;"), (2, 5)):
        body = "\n".join(paragraphs(rng, step - 300 - len(out), words)) + "\n"
        out += body
        # A comment pads the page so that the reference's cut falls on the step exactly.
        lead = "<!-- "
        pad = step - before - len(out) - len(lead) - len(" -->\n<p>a ")
        out += lead + "x" * pad + " -->\n<p>a "
        assert len(out) + before == step
        out += reference + " b</p>\n"
    out += "\n".join(paragraphs(rng, 64 * 1024, words)) + "\n" + tail
    return Page(name, out.encode(), out, title)


def characters_text():
    """A page with every class of character that a text serializer might alter: the no-break
    spaces that the plain-text flavour of a source-view copy turns into spaces (in text, an
    attribute, a comment, a script and a style), and the others that both flavours keep."""
    nb = "\u00a0"
    lines = [
        "<!DOCTYPE html>", '<html lang="en">', "<head>", '<meta charset="utf-8">',
        "<title>Characters</title>", KEY_SCRIPT,
        "<style>p::after { content: \"%s\"; }</style>" % nb,
        "</head>", '<body title="a%sb">' % nb,
        "<!-- a%scomment -->" % nb,
        "<p>10%skm, %s%s two in a row, one at the end%s</p>" % (nb, nb, nb, nb),
        "<script>var s = \"%s\";</script>" % nb,
        "<p>spaces: \u202f \u2007 \u3000 \u2002 \u2003 \u2009 \u200a \u205f</p>",
        "<p>zero width: a\u200bb\u200cc\u200dd\u2060e, a mark\ufeffin mid-text, soft\u00adhyphen</p>",
        "<p>separators: a\u2028b\u2029c\u0085d</p>",
        "<p>controls: tab\tvt\x0bff\x0cone\x01two\x1fdel\x7fc1\x80\x9f</p>",
        "<p>trailing spaces and tabs</p>   \t",
        "<p>runs of     spaces and\t\t\ttabs</p>",
        "<p>U+FFFD \ufffd, non-characters \ufdd0 \uffff, beyond the BMP \U0001f600 \U00010348"
        " \U0010fffd</p>",
        "<p>combining e\u0301 and \u00e9, bidi \u202eabc\u202c \u200f\u200e</p>",
        "<p>references as text: &nbsp; &amp; &lt; &#160; &#xA0;</p>",
        "<p>" + "long line " * 10000 + "</p>",
        "</body>", "</html>", ""]
    return "\n".join(lines)
def field_pages():
    """A page for each kind of text field that Ctrl+U could edit, the field focused as the page
    loads; one that keeps F6 for itself, one that keeps F6 and Ctrl+L; the page of the frame."""
    pages = []
    for name, title, head, element in [
            ("field-input.html", "Input field", "", '<input id="field" size="40">'),
            ("field-textarea.html", "Text area", "",
             '<textarea id="field" rows="3" cols="40"></textarea>'),
            ("field-editable.html", "Editable", "",
             '<div id="field" contenteditable="true" style="border: 1px solid; '
             'min-height: 2em"></div>'),
            ("field-keeps-f6.html", "Keeps F6", keep_keys_script(False),
             '<input id="field" size="40">'),
            ("field-keeps-focus.html", "Keeps Ctrl+L", keep_keys_script(True),
             '<input id="field" size="40">')]:
        text = html_text(20 * 1024, title, 20 + len(pages), head=FIELD_SCRIPT + "\n" + head,
                         body_top=element)
        pages.append(Page(name, text.encode(), text, title, field=name))
    text = html_text(20 * 1024, "Field in a frame", 30,
                     body_top='<iframe src="field-inner.html" width="600" height="80"></iframe>')
    pages.append(Page("field-frame.html", text.encode(), text, "Field in a frame",
                      field="field-inner.html"))
    inner = ("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Inner</title>\n" +
             FIELD_SCRIPT + "\n" + KEY_SCRIPT + "\n</head>\n<body>\n<input id=\"field\" size=\"30\">\n"
             "</body>\n</html>\n")
    pages.append(Page("field-inner.html", inner.encode(), inner, "Inner"))
    return pages


def suite_pages():
    """The suite's pages of every kind, in the order a browser visits them."""
    pages = []
    clock = html_text(30 * 1024, "Clock", 11, head=CLOCK_SCRIPT)
    pages.append(Page("clock.html", clock.encode(), clock, "Clock ", clock=True))
    guarded = html_text(2 * 1024, "Clock", 12, head=CLOCK_SCRIPT + "\n" + GUARD_SCRIPT,
                        body_top="<pre>" + SNIPPET + "</pre>")
    pages.append(Page("guarded.html", guarded.encode(), None, "Clock ", clock=True))
    lead = html_text(20 * 1024, "Leading blank lines", 14)
    pages.append(Page("leading-blank.html", b"\n\n\n" + lead.encode(), "\n\n\n" + lead,
                      "Leading blank lines"))
    for name, size, title, kwargs in [
            ("upper.html", 20 * 1024, "Upper case end", {"ending": "upper"}),
            ("no-end-body.html", 100 * 1024, "Ends with body", {"ending": "body"}),
            ("no-end-comment.html", 1200 * 1024, "Ends with a comment", {"ending": "comment"}),
            ("cjk.html", 300 * 1024, "日本語のページ", {"words": WORDS_CJK, "lang": "ja"})]:
        pages.append(html_page(name, size, title, **kwargs))
    bom = html_page("bom.html", 20 * 1024, "Byte order mark", seed=2)
    bom.data = b"\xef\xbb\xbf" + bom.data  # both browsers' copies leave the mark out
    pages.append(bom)
    cp = html_text(40 * 1024, "Windows-1252 Œuvre", 13, words=WORDS_1252, charset=None)
    pages.append(Page("cp1252.html", cp.encode("cp1252"), cp, "Windows-1252",
                      content_type="text/html; charset=windows-1252"))
    characters = characters_text()
    pages.append(Page("characters.html", characters.encode(), characters, "Characters"))
    target = html_page("moved-here.html", 30 * 1024, "Moved here", seed=4)
    target.entry = "moved.html"  # a 302 to moved-here.html
    pages.append(target)
    slow = html_page("slow.html", 512 * 1024, "Slow server", seed=6, words=WORDS_PLAIN)
    slow.rate = 256 * 1024
    pages.append(slow)
    pages.append(text_page("notes.txt", 200 * 1024))
    pages.append(json_page("data.json", 100 * 1024))
    pages.append(html_in_text_page("html-in-text.html", 2200 * 1024, "Drafts"))
    pages.append(one_line_page("one-line.html", 1 << 20, "Minified"))
    pages.append(step_reference_page("step-reference.html", "References at the steps"))
    pages.append(html_page("user-tab.html", 50 * 1024, "Beside two tabs", seed=8))
    pages.append(html_page("other-tab-1.html", 5 * 1024, "Other tab one", seed=9))
    pages.append(html_page("other-tab-2.html", 5 * 1024, "Other tab two", seed=10))
    pages.append(html_page("hotkey.html", 40 * 1024, "Hotkey Grüße", seed=15))
    # Captured again and again: Firefox tears a source tab this large down for over a second.
    pages.append(html_page("repeat.html", 2500 * 1024, "Captured again", seed=16,
                           words=WORDS_PLAIN))
    pages += field_pages()
    for page in pages:
        page.expected = normalise(page.expected) if page.expected is not None else None
    return {page.name: page for page in pages}
