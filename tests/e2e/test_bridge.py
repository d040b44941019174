"""The page bridge and the access check, in a real window: which pages reach which commands."""

import json

import harness
from harness import E2ETestCase

# Runs the calls given in the page's query and reports each outcome.
CALLS_PAGE = harness.REPORT_SCRIPT + """
<script>
async function run() {
  const calls = JSON.parse(decodeURIComponent(location.hash.slice(1)) || '[]');
  const bridge = window.__TORVALE_BRIDGE__;
  const results = [];
  for (const [command, args] of calls) {
    try {
      results.push({command, ok: true, value: await bridge.core.invoke(command, args)});
    } catch (error) {
      results.push({command, ok: false, value: error});
    }
  }
  e2eReport({page: location.origin, hasBridge: !!bridge, results});
}
run();
</script>
"""

# A frame of another origin: it must not get the bridge, and a call it forges gets no answer.
FRAME_PAGE = harness.REPORT_SCRIPT + """
<script>
const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.torvale;
let answered = false;
if (handler) {
  handler.postMessage(JSON.stringify({cmd: 'quit_app', key: 'forged', args: {}}))
    .then(reply => { answered = typeof reply === 'string'; }, () => {});
}
setTimeout(() => e2eReport({frame: true, hasBridge: !!window.__TORVALE_BRIDGE__, answered}), 1500);
</script>
"""

TOP_WITH_FRAME = """<p>top</p><iframe src="{frame}"></iframe>"""


def calls_fragment(calls):
    return "#" + json.dumps(calls)


class Bridge(E2ETestCase):
    def run_calls(self, host, calls):
        site = self.start_site({"/calls": CALLS_PAGE})
        client = self.launch_client(env={"TORVALE_URL": site.url("/calls", host=host) +
                                         calls_fragment(calls)})
        report = site.wait_for_report(lambda r: "results" in r, timeout=30)
        return client, site, report

    def test_localhost_pages_reach_granted_commands_and_get_the_refusal_texts(self):
        client, site, report = self.run_calls("localhost", [
            ["set_session_count", {"count": 2}],
            ["Set_session_count", {"count": 2}],
            ["plugin:tray|new", {}],
            ["plugin:fs|remove", {"path": "/tmp/x"}],
            ["plugin:dialog|confirm", {}],
            ["plugin:window-state|no_such_command", {}],
        ])
        self.assertTrue(report["hasBridge"])
        self.assertEqual(report["results"], [
            {"command": "set_session_count", "ok": True, "value": None},
            {"command": "Set_session_count", "ok": False,
             "value": "Command Set_session_count not allowed by ACL"},
            {"command": "plugin:tray|new", "ok": False, "value": "plugin tray not found"},
            {"command": "plugin:fs|remove", "ok": False,
             "value": "Command plugin:fs|remove not allowed by ACL"},
            {"command": "plugin:dialog|confirm", "ok": False,
             "value": "Command plugin:dialog|confirm not allowed by ACL"},
            {"command": "plugin:window-state|no_such_command", "ok": False,
             "value": "Command plugin:window-state|no_such_command not allowed by ACL"},
        ])

    def test_the_numeric_loopback_address_gets_no_grant(self):
        client, site, report = self.run_calls("127.0.0.1", [["set_session_count", {"count": 1}]])
        self.assertEqual(report["results"], [
            {"command": "set_session_count", "ok": False,
             "value": "Command set_session_count not allowed by ACL"}])

    def test_a_cross_origin_frame_gets_neither_the_bridge_nor_an_answer(self):
        site = self.start_site({"/frame": FRAME_PAGE})
        site.pages["/top"] = TOP_WITH_FRAME.format(frame=site.url("/frame", host="127.0.0.1"))
        client = self.launch_client(env={"TORVALE_URL": site.url("/top", host="localhost")})
        report = site.wait_for_report(lambda r: r.get("frame"), timeout=30)
        self.assertEqual(report, {"frame": True, "hasBridge": False, "answered": False})
        harness.wait_until(lambda: "invoke key" in client.stderr_text(), 10,
                           "the key mismatch on standard error")
        self.assertTrue(client.running, "a forged call must not reach quit_app")


if __name__ == "__main__":
    harness.main()
