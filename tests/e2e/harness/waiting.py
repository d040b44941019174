"""Waiting for a condition with a deadline, so that no test depends on a guessed sleep."""

import time


class WaitTimeout(AssertionError):
    """A condition did not come true in time. An AssertionError, so unittest counts a failure."""


def wait_until(condition, timeout, what, interval=0.05):
    """Calls `condition` until it returns a truthy value, which is returned.

    Checks at least once, and once more right at the deadline, so that a condition that comes
    true while the caller was busy is not missed. `what` names the condition in the error; it may
    be a function, called only then, to describe what was seen instead."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            description = what() if callable(what) else what
            raise WaitTimeout(f"timed out after {timeout:g} s waiting for {description}")
        time.sleep(min(interval, remaining))
