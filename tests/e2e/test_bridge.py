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

# Calls that a buggy or hostile page may make. Each case is answered, and the page can still make
# an ordinary call afterwards.
HOSTILE_PAGE = harness.REPORT_SCRIPT + """
<script>
const invoke = window.__TORVALE_BRIDGE__.core.invoke;
const channel = window.webkit.messageHandlers.torvale;
function deep(levels) {
  let value = 0;
  for (let i = 0; i < levels; i++) value = [value];
  return value;
}
const big = 'x'.repeat(1 << 20);  // read away from the main thread
const cases = {
  deep: () => invoke('plugin:window|set_title', {value: 't', deep: deep(10000)}),
  // The envelope and the argument object are two levels of the 512.
  deepestAllowed: () => invoke('set_session_count', {count: 1, deep: deep(510)}),
  oneTooDeep: () => invoke('set_session_count', {count: 1, deep: deep(511)}),
  bigAndTooDeep: () => invoke('set_session_count', {count: 1, pad: big, deep: deep(600)}),
  big: () => invoke('set_session_count', {count: 1, pad: big}),
  loneSurrogateTitle: async () => {
    await invoke('plugin:window|set_title', {value: 'a\\ud800b'});
    return invoke('plugin:window|title', {});
  },
  loneSurrogateCommand: () => invoke('set_session_count\\udc00', {}),
  // A page's own toJSON sees its arguments, never the message around them with the invoke key.
  toJsonSeesOnlyTheArguments: async () => {
    const seen = [];
    Object.prototype.toJSON = function () { seen.push(Object.keys(this)); return this; };
    String.prototype.toJSON = function () { seen.push(String(this)); return String(this); };
    try {
      await invoke('set_session_count', {count: 1});
    } finally {
      delete Object.prototype.toJSON;
      delete String.prototype.toJSON;
    }
    return seen;
  },
  // Calls sent at once, a large one first, are handled in the order they were sent.
  order: () => new Promise((resolve, reject) => {
    const seen = [];
    window.__TORVALE_BRIDGE__.event.listen('order', event => {
      seen.push(event.payload.n);
      if (seen.length === 3) resolve(seen);
    }).then(() => {
      for (const payload of [{n: 1, pad: big}, {n: 2}, {n: 3, pad: big}]) {
        invoke('plugin:event|emit', {event: 'order', payload}).catch(reject);
      }
    }, reject);
  }),
};
async function run() {
  // Messages that are not commands at all: never answered, only reported on standard error.
  channel.postMessage('{"cmd":"quit_app","key":');
  channel.postMessage('{"cmd":"quit_app","args":{}}');
  channel.postMessage(42);
  const results = {};
  for (const [name, call] of Object.entries(cases)) {
    try {
      results[name] = {ok: true, value: await call()};
    } catch (error) {
      results[name] = {ok: false, value: error};
    }
  }
  results.after = {ok: true, value: await invoke('plugin:app|version', {})};
  e2eReport({results});
}
run().catch(error => e2eReport({error: String(error)}));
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

    def test_hostile_messages_are_answered_and_leave_the_bridge_working(self):
        site = self.start_site({"/hostile": HOSTILE_PAGE})
        client = self.launch_client(env={"TORVALE_URL": site.url("/hostile", host="localhost")})
        report = site.wait_for_report(lambda r: "results" in r or "error" in r, timeout=60)
        too_deep = "invalid message for command `{}`: nested deeper than 512 levels"
        self.assertEqual(report.get("results"), {
            "deep": {"ok": False, "value": too_deep.format("plugin:window|set_title")},
            "deepestAllowed": {"ok": True, "value": None},
            "oneTooDeep": {"ok": False, "value": too_deep.format("set_session_count")},
            "bigAndTooDeep": {"ok": False, "value": too_deep.format("set_session_count")},
            "big": {"ok": True, "value": None},
            "loneSurrogateTitle": {"ok": True, "value": "a\ufffdb"},
            "loneSurrogateCommand": {"ok": False,
                                     "value": "Command set_session_count\ufffd not allowed by ACL"},
            "toJsonSeesOnlyTheArguments": {"ok": True, "value": [["count"]]},
            "order": {"ok": True, "value": [1, 2, 3]},
            "after": {"ok": True, "value": "1.0.6"},
        }, report.get("error"))
        harness.wait_until(lambda: client.stderr_text().count("dropped a page command") >= 3, 10,
                           "three dropped messages on standard error")
        self.assertIn("dropped a page command: it cannot be read: not valid JSON",
                      client.stderr_text())
        self.assertIn("dropped a page command: it carries no invoke key", client.stderr_text())
        self.assertNotIn("invoke key does not match", client.stderr_text())
        self.assertTrue(client.running)


if __name__ == "__main__":
    harness.main()
