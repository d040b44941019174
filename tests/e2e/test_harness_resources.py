"""The harness keeps what a session takes its own: its display takes only its own clients, a
display or bus that stops answering is replaced before a client starts, and sanitizer settings
reach the programs it runs while the rest of the caller's environment does not."""

import os
import unittest.mock

import harness
from harness import E2ETestCase, Session, tool_path


def end_display(session):
    session._xvfb.stop()


def give_display_number_to_another_server(session):
    # As when two servers raced for one number: what answers there now is not the session's.
    number = session.display.lstrip(":")
    session._xvfb.stop()
    other = session.spawn("other-xvfb", ["Xvfb", f":{number}", "-nolisten", "tcp"])
    harness.wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}") or not other.running,
                       20, "the other server to listen")


def end_bus(session):
    session._bus.stop()


class SessionResources(E2ETestCase):
    def test_a_display_or_bus_that_stops_answering_is_replaced_before_a_client_starts(self):
        for name, break_session in (("display ended", end_display),
                                    ("display number taken over", give_display_number_to_another_server),
                                    ("bus ended", end_bus)):
            with self.subTest(name), Session(name) as session:
                display = session.display
                break_session(session)
                self.assertFalse(session.display_answers() and session.bus_answers())
                client = session.launch_client(binary=tool_path("standin_window"),
                                               args=["Stand-in", "320", "200", "3b82f6"],
                                               env={"TORVALE_URL": None})
                window = session.x.find_window(r"^Stand-in$", pid=client.pid, timeout=20)
                window.wait_for(lambda i: i.wm_state == "normal", what="the managed state")
                self.assertTrue(session.display_answers())
                self.assertTrue(session.bus_answers())
                self.assertEqual(session.display != display, name != "bus ended")

    def test_the_display_refuses_a_program_without_the_sessions_cookie(self):
        for xauthority in (None, os.devnull):
            result = self.session.run(["xprop", "-root", "-notype", "_TORVALE_E2E_SESSION"],
                                      env={"XAUTHORITY": xauthority}, check=False)
            self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertTrue(self.session.display_answers())

    def test_sanitizer_settings_pass_through_and_nothing_else_of_the_caller(self):
        caller = {"ASAN_OPTIONS": "detect_leaks=1", "UBSAN_OPTIONS": "print_stacktrace=1",
                  "LSAN_OPTIONS": "suppressions=/x/lsan.supp", "TORVALE_E2E_CANARY": "1"}
        with unittest.mock.patch.dict(os.environ, caller), \
                Session("environment", wm=False, bus=False) as session:
            seen = dict(line.split("=", 1) for line in session.run(["env"]).stdout.splitlines())
        self.assertEqual({k: seen.get(k) for k in caller},
                         {**caller, "TORVALE_E2E_CANARY": None})

    def test_a_sanitizer_report_in_any_programs_output_fails_the_test(self):
        self._check_sanitizer_reports()
        for report in ("==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x1",
                       "src/x.cpp:3:5: runtime error: signed integer overflow"):
            with self.subTest(report):
                program = self.session.spawn("reporter", ["sh", "-c", f"echo '{report}' >&2"])
                program.wait(10)
                with self.assertRaises(AssertionError) as failure:
                    self._check_sanitizer_reports()
                self.assertIn(report.split("==")[-1], str(failure.exception))
                program.stderr_path.unlink()  # else the test's own check would fail it


if __name__ == "__main__":
    harness.main()
