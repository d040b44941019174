"""Waiting for a condition with a deadline, so that no test depends on a guessed sleep."""

import os
import time

# Deadlines guard against a wait that never ends; they do not measure speed. On a loaded machine
# (many tests at once, a sanitizer build) everything takes longer, so each deadline grows with
# the load per core, up to four times, and by TORVALE_E2E_TIMEOUT_SCALE when that is set.
MAX_LOAD_SCALE = 4.0


def scaled(timeout):
    """`timeout` in seconds, stretched for the machine's current load."""
    try:
        load = os.getloadavg()[0] / (os.cpu_count() or 1)
    except OSError:
        load = 1.0
    factor = min(MAX_LOAD_SCALE, max(1.0, load))
    try:
        factor *= max(1.0, float(os.environ.get("TORVALE_E2E_TIMEOUT_SCALE", "1")))
    except ValueError:
        pass
    return timeout * factor


class WaitTimeout(AssertionError):
    """A condition did not come true in time. An AssertionError, so unittest counts a failure."""


def wait_until(condition, timeout, what, interval=0.05):
    """Calls `condition` until it returns a truthy value, which is returned.

    Checks at least once, and once more right at the deadline, so that a condition that comes
    true while the caller was busy is not missed. `what` names the condition in the error; it may
    be a function, called only then, to describe what was seen instead. The deadline grows with
    the machine's load (see `scaled`)."""
    limit = scaled(timeout)
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            description = what() if callable(what) else what
            raise WaitTimeout(f"timed out after {limit:.3g} s waiting for {description}")
        time.sleep(min(interval, remaining))
