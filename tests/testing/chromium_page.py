#!/usr/bin/env python3
"""Loads a page in headless chromium through its debugging pipe and prints, as one JSON
object, the value of a script run in the loaded page ("value") and the page's accessibility
tree ("ax": each node's role, name and whether it is ignored, with its children's ids).

    chromium_page.py CHROMIUM URL WIDTH HEIGHT SCRIPT
"""
import json
import os
import subprocess
import sys


class Pipe:
    """The debugging protocol over the two pipes chromium reads (fd 3) and writes (fd 4)."""

    def __init__(self, chromium, width, height):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        # The child sees our two ends as its descriptors 3 and 4.
        def setup():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)
        self.process = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             "--force-device-scale-factor=1", "--remote-debugging-pipe",
             f"--window-size={width},{height}", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=setup, close_fds=True, pass_fds=(3, 4))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def read_message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise RuntimeError("chromium closed its debugging pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            answer = self.read_message()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]
            self.events.append(answer)

    def wait_for(self, method):
        for event in self.events:
            if event.get("method") == method:
                return
        while self.read_message().get("method") != method:
            pass

    def close(self):
        try:
            self.call("Browser.close")
        except RuntimeError:
            pass
        self.process.wait(timeout=30)


def main():
    chromium, url, width, height, script = sys.argv[1:6]
    pipe = Pipe(chromium, int(width), int(height))
    try:
        target = pipe.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = pipe.call("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        pipe.call("Page.enable", session=session)
        pipe.call("Emulation.setDeviceMetricsOverride",
                  {"width": int(width), "height": int(height), "deviceScaleFactor": 1,
                   "mobile": False}, session=session)
        pipe.events.clear()
        pipe.call("Page.navigate", {"url": url}, session=session)
        pipe.wait_for("Page.loadEventFired")
        value = pipe.call("Runtime.evaluate",
                          {"expression": script, "returnByValue": True},
                          session=session)["result"].get("value")
        pipe.call("Accessibility.enable", session=session)
        nodes = pipe.call("Accessibility.getFullAXTree", session=session)["nodes"]
        ax = [{"id": n["nodeId"],
               "role": n.get("role", {}).get("value", ""),
               "name": n.get("name", {}).get("value", ""),
               "ignored": n.get("ignored", False),
               "children": n.get("childIds", [])} for n in nodes]
        print(json.dumps({"value": value, "ax": ax}))
    finally:
        pipe.close()


if __name__ == "__main__":
    main()
