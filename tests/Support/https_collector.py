"""An HTTPS collector for the usage-analytics tests: a server on 127.0.0.1 presenting a test
authority's "localhost" certificate that records each request's method, path, headers and body
and answers 204. With answer=False it accepts connections, reads the request and never answers,
as a collector that hangs would.

    with HttpsCollector(authority) as collector:
        ... collector.port ... collector.wait_for_requests(3, 30) ... collector.requests
"""
import http.server
import ssl
import threading
import time
from dataclasses import dataclass, field


@dataclass
class Request:
    method: str
    path: str
    headers: list = field(default_factory=list)  # (name, value) in the order received
    body: bytes = b""

    def header(self, name):
        """The value of the first header of that name (any case), None when there is none."""
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def _record(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.server.collector._add(Request(self.command, self.path, list(self.headers.items()),
                                           body))
        if not self.server.collector.answer:
            # Hold the connection open without a word until the collector stops.
            self.server.collector._stop.wait()
            self.close_connection = True
            return
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_POST = _record
    do_GET = _record

    def log_message(self, *args):
        pass


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that refuses the certificate or drops the line is no fault of the server.
        pass


class HttpsCollector:
    def __init__(self, authority, answer=True):
        self.answer = answer
        self.requests = []
        self.connections = 0
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._server = _Server(("127.0.0.1", 0), _Handler, bind_and_activate=True)
        self._server.collector = self
        context = authority.server_context()
        self._server.socket = _CountingSocket(context.wrap_socket(self._server.socket,
                                                                  server_side=True,
                                                                  do_handshake_on_connect=False),
                                              self)
        self.port = self._server.server_address[1]
        self._thread = None

    def __enter__(self):
        self._thread = threading.Thread(target=self._server.serve_forever,
                                        kwargs={"poll_interval": 0.1}, daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(timeout=5)
        return False

    def wait_for_requests(self, count, timeout):
        """True once count requests have arrived, False when timeout seconds pass first."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self._lock:
                if len(self.requests) >= count:
                    return True
            time.sleep(0.1)
        with self._lock:
            return len(self.requests) >= count

    def _add(self, request):
        with self._lock:
            self.requests.append(request)


class _CountingSocket:
    """The listening socket, counting each accepted connection; the TLS handshake runs on the
    connection's own thread, so a refused certificate never stalls the accept loop."""

    def __init__(self, listener, collector):
        self._listener = listener
        self._collector = collector

    def accept(self):
        conn, address = self._listener.accept()
        with self._collector._lock:
            self._collector.connections += 1
        conn.settimeout(30)
        return _HandshakeOnFirstUse(conn), address

    def __getattr__(self, name):
        return getattr(self._listener, name)


class _HandshakeOnFirstUse:
    """An accepted TLS connection that shakes hands when the handler first reads from it."""

    def __init__(self, conn):
        self._conn = conn
        self._done = False

    def _handshake(self):
        if not self._done:
            self._done = True
            self._conn.do_handshake()

    def makefile(self, *args, **kwargs):
        self._handshake()
        return self._conn.makefile(*args, **kwargs)

    def __getattr__(self, name):
        return getattr(self._conn, name)


def _check():
    """A quick check outside the tests: a client trusting the authority posts one request."""
    import os
    import sys
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import http.client
    import tempfile
    import test_tls
    with tempfile.TemporaryDirectory() as folder:
        trusted, _ = test_tls.make_test_authorities(folder)
        with HttpsCollector(trusted) as collector:
            context = ssl.create_default_context(cafile=trusted.ca_pem)
            client = http.client.HTTPSConnection("localhost", collector.port, context=context)
            client.request("POST", "/g/collect?v=2", body=b"", headers={"Origin": "x"})
            print(client.getresponse().status, collector.requests)


if __name__ == "__main__":
    _check()
