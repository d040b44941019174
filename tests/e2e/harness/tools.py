"""The helper programs that are built with the tests."""

import os
from pathlib import Path


def tool_path(name):
    """A helper program built with the tests (x11_probe, fake_desktop_services, standin_window)."""
    folder = os.environ.get("TORVALE_E2E_TOOLS")
    if not folder:
        raise RuntimeError("TORVALE_E2E_TOOLS is not set: run the tests through ctest")
    path = Path(folder) / name
    if not path.is_file():
        raise RuntimeError(f"{path} is missing: build the e2e tools first")
    return path
