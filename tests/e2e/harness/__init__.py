"""End-to-end test harness: sealed desktop sessions, a fixture site, X11 observation and fake
desktop services. Runs under /usr/bin/python3 with the standard library only."""

from .client import MAIN_TITLE, ClientProcess, binary_path, launch, preload_list
from .desktop import DEFAULT_HANDLER_TYPES, FakeDefaultApp, FakeDesktopServices
from .image import Image, colour_distance, hex_colour, is_near
from .proc import ManagedProcess
from .session import Session
from .site import REPORT_SCRIPT, ClosedPort, FixtureSite, Request, Response
from .testcase import E2ETestCase, main
from .tools import tool_path
from .waiting import WaitTimeout, wait_until
from .x11 import X11, Window, WindowInfo, WindowWatcher

__all__ = [
    "MAIN_TITLE", "ClientProcess", "binary_path", "launch", "preload_list",
    "DEFAULT_HANDLER_TYPES", "FakeDefaultApp", "FakeDesktopServices",
    "Image", "colour_distance", "hex_colour", "is_near",
    "ManagedProcess", "Session",
    "REPORT_SCRIPT", "ClosedPort", "FixtureSite", "Request", "Response",
    "E2ETestCase", "main", "tool_path", "WaitTimeout", "wait_until",
    "X11", "Window", "WindowInfo", "WindowWatcher",
]
