#!/usr/bin/env python3
"""The Linux demonstration: Debian's Chromium shows a shipped page served from 127.0.0.1,
SourceCapture's Button1 is clicked, and a screenshot of the screen with the captured source
in the window is saved."""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import App, Browser, Desktop, PageServer, normalise


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--screenshot", required=True)
    args = parser.parse_args()

    with open(args.page, encoding="utf-8") as f:
        source = normalise(f.read())
    title = source.split("<title>", 1)[1].split("</title>", 1)[0] if "<title>" in source else ""
    server = PageServer(os.path.dirname(os.path.abspath(args.page)))
    desktop = Desktop(args.work, True, args.probe)
    app = browser = None
    try:
        browser = Browser(desktop, "chromium", server.url(os.path.basename(args.page)),
                          title[:20] or os.path.basename(args.page))
        app = App(desktop, args.app, os.path.join(args.work, "report"))
        print("page:     %s" % browser.title())
        outcome, text, seconds = app.press_and_wait(120)
        if outcome is None:
            print("the capture did not end within 120 s")
            return 1
        time.sleep(1.0)  # let the window repaint before the screenshot
        subprocess.run(["import", "-window", "root", args.screenshot], env=desktop.env,
                       check=True)
        print("outcome:  %s%s" % (outcome.get("outcome"),
                                  " (" + outcome["message"] + ")" if outcome.get("message") else ""))
        print("captured: %d characters, %s the served source" %
              (len(text or ""), "exactly" if text == source else "NOT"))
        print("time:     %.2f s from the click to the end" % seconds)
        print("browser:  %s" % browser.title())
        print("caption:  %s" % app.caption())
        print("screenshot: %s" % args.screenshot)
        return 0 if text == source else 1
    finally:
        for p in (app, browser):
            if p:
                p.stop()
        desktop.close()
        server.close()


if __name__ == "__main__":
    sys.exit(main())
