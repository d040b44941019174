"""The fixture site: a small HTTP server on the loopback addresses that serves a test's pages,
records every request and collects the reports that its pages send back."""

import errno
import http.client
import json
import mimetypes
import socket
import threading
import time
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import unquote, urlsplit

from .waiting import WaitTimeout, scaled

# Asked once of each listener at start, to see that the site itself answers there; neither
# recorded nor served to pages.
_PROBE_PATH = "/.e2e-site-probe"

# A page includes this to send a JSON value to /report of its own origin: e2eReport({...}).
REPORT_SCRIPT = """<script>
function e2eReport(value) {
  const body = JSON.stringify(value);
  if (!(navigator.sendBeacon && navigator.sendBeacon('/report', body)))
    fetch('/report', {method: 'POST', body: body, keepalive: true});
}
</script>"""


@dataclass
class Response:
    body: bytes = b""
    content_type: str = "text/html; charset=utf-8"
    status: int = 200
    headers: dict = field(default_factory=dict)


@dataclass
class Request:
    method: str
    target: str  # the request target as sent: path and query
    headers: list  # (name, value) pairs in the order received
    body: bytes
    listener: str  # the address that took the connection: "127.0.0.1" or "::1"
    time: float

    @property
    def path(self):
        """The target's path, percent-decoded, without the query."""
        return unquote(urlsplit(self.target).path)

    @property
    def query(self):
        return urlsplit(self.target).query

    def header(self, name, default=None):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return default


def _as_response(value, path):
    if isinstance(value, Response):
        return value
    if isinstance(value, str):
        value = value.encode()
    guessed = mimetypes.guess_type(path)[0]
    content_type = guessed if guessed and not path.endswith("/") else "text/html"
    if content_type.startswith("text/") or content_type.endswith(("javascript", "json")):
        content_type += "; charset=utf-8"
    return Response(bytes(value), content_type)


class FixtureSite:
    """Serves `pages` (path -> text, bytes, Response, or a function of the Request returning one
    of these) and else the files of `folder`. Listens on 127.0.0.1 and, where the machine has
    IPv6 loopback, on [::1] with the same port, so that "localhost" works whichever address it
    resolves to first.

    Every request is recorded; POSTs to /report are parsed as JSON and kept as reports."""

    def __init__(self, pages=None, folder=None, ipv6=True):
        self.pages = dict(pages or {})
        self.folder = Path(folder) if folder else None
        self.want_ipv6 = ipv6
        self.port = None
        self.hosts = []
        self._servers = []
        self._threads = []
        self._cond = threading.Condition()
        self._requests = []
        self._reports = []

    # Lifecycle

    def start(self):
        for _ in range(20):
            first = self._make_server("127.0.0.1", 0)
            if not self.want_ipv6:
                self._servers = [first]
                break
            try:
                second = self._make_server("::1", first.server_address[1])
            except OSError as error:
                first.server_close()
                if error.errno != errno.EADDRINUSE:
                    self.want_ipv6 = False  # this machine has no IPv6 loopback
                continue
            self._servers = [first, second]
            break
        else:
            raise RuntimeError("no port free on both 127.0.0.1 and ::1")
        self.port = self._servers[0].server_address[1]
        self.hosts = [s.listener for s in self._servers]
        for server in self._servers:
            thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05},
                                      daemon=True)
            thread.start()
            self._threads.append(thread)
        for host in self.hosts:
            self._probe(host)
        return self

    def _probe(self, host):
        """Fails unless this site itself answers at `host` on its port."""
        connection = http.client.HTTPConnection(host, self.port, timeout=10)
        try:
            connection.request("HEAD", _PROBE_PATH)
            answer = connection.getresponse()
            ours = answer.getheader("X-E2E-Site") == str(id(self))
            problem = None if ours else "another server answers"
        except OSError as error:
            problem = f"no answer: {error}"
        finally:
            connection.close()
        if problem:
            self.close()
            raise RuntimeError(f"the fixture site on {host} port {self.port}: {problem}")

    def close(self):
        for server in self._servers:
            server.shutdown()
            server.server_close()
        for thread in self._threads:
            thread.join(5)
        self._servers, self._threads = [], []

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()

    # Addresses

    def origin(self, host="127.0.0.1", scheme="http"):
        if ":" in host and not host.startswith("["):
            host = f"[{host}]"
        return f"{scheme}://{host}:{self.port}"

    def url(self, path="/", host="127.0.0.1"):
        return self.origin(host) + path

    # What the site saw

    def requests(self):
        with self._cond:
            return list(self._requests)

    def reports(self):
        with self._cond:
            return list(self._reports)

    def wait_for_request(self, predicate=lambda r: True, timeout=15, since=0):
        """The first Request from index `since` on for which `predicate` holds."""
        return self._wait(self._requests, predicate, timeout, since, "request")

    def wait_for_report(self, predicate=lambda r: True, timeout=15, since=0):
        """The first report (a decoded JSON value) from index `since` on that `predicate` accepts.
        Reports that came before the call count too, so a fast page cannot be missed."""
        return self._wait(self._reports, predicate, timeout, since, "report")

    def _wait(self, items, predicate, timeout, since, kind):
        limit = scaled(timeout)
        deadline = time.monotonic() + limit
        with self._cond:
            while True:
                for item in items[since:]:
                    if predicate(item):
                        return item
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    seen = items[since:] if kind == "report" else [r.target for r in items[since:]]
                    # Which pages were fetched tells a page that never loaded from one that
                    # loaded and did not report.
                    asked = [f"{r.method} {r.target}" for r in self._requests]
                    raise WaitTimeout(f"no matching {kind} after {limit:.3g} s; seen: {seen!r}; "
                                      f"requests: {asked!r}")
                self._cond.wait(remaining)

    # Serving

    def _record(self, request, report=None):
        with self._cond:
            self._requests.append(request)
            if report is not None:
                self._reports.append(report)
            self._cond.notify_all()

    def _respond_to(self, request):
        value = self.pages.get(request.path)
        if callable(value):
            value = value(request)
        if value is None and self.folder is not None:
            candidate = (self.folder / request.path.lstrip("/")).resolve()
            if candidate.is_dir():
                candidate = candidate / "index.html"
            if candidate.is_file() and self.folder.resolve() in candidate.parents:
                value = candidate.read_bytes()
        if value is None:
            return Response(b"not found\n", "text/plain; charset=utf-8", 404)
        return _as_response(value, request.path)

    def _make_server(self, host, port):
        site = self

        class Handler(BaseHTTPRequestHandler):
            def _read(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                return Request(self.command, self.path, list(self.headers.items()), body, host,
                               time.monotonic())

            def _send(self, response, with_body=True):
                self.send_response(response.status)
                headers = {"Content-Type": response.content_type, "Cache-Control": "no-store",
                           "Content-Length": str(len(response.body))}
                headers.update(response.headers)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.end_headers()
                if with_body:
                    self.wfile.write(response.body)

            def do_GET(self):
                request = self._read()
                site._record(request)
                self._send(site._respond_to(request))

            def do_HEAD(self):
                if self.path == _PROBE_PATH:
                    self._send(Response(status=204, content_type="text/plain",
                                        headers={"X-E2E-Site": str(id(site))}))
                    return
                request = self._read()
                site._record(request)
                self._send(site._respond_to(request), with_body=False)

            def do_POST(self):
                request = self._read()
                if request.path != "/report":
                    site._record(request)
                    self._send(site._respond_to(request))
                    return
                try:
                    report = json.loads(request.body.decode("utf-8"))
                except ValueError:
                    report = {"unparsed": request.body.decode("utf-8", "replace")}
                site._record(request, report)
                self._send(Response(status=204, content_type="text/plain"))

            def do_OPTIONS(self):
                # Lets a page of another loopback origin report with fetch and a JSON body.
                site._record(self._read())
                self._send(Response(status=204, content_type="text/plain", headers={
                    "Access-Control-Allow-Origin": self.headers.get("Origin", "*"),
                    "Access-Control-Allow-Methods": "POST",
                    "Access-Control-Allow-Headers": "Content-Type"}))

            def log_message(self, format, *args):
                pass

        class Server(ThreadingHTTPServer):
            address_family = socket.AF_INET6 if ":" in host else socket.AF_INET
            daemon_threads = True
            listener = host

            def handle_error(self, request, client_address):
                pass  # a client that hangs up early is no failure of the site

        return Server((host, port), Handler)


class ClosedPort:
    """A loopback port that refuses connections: bound but never listening, and held until
    closed, so that no other process can start listening on it meanwhile."""

    def __init__(self, host="127.0.0.1"):
        self.host = host
        self._socket = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET)
        self._socket.bind((host, 0))
        self.port = self._socket.getsockname()[1]

    def url(self, path="/", scheme="http"):
        host = f"[{self.host}]" if ":" in self.host else self.host
        return f"{scheme}://{host}:{self.port}{path}"

    def close(self):
        self._socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
