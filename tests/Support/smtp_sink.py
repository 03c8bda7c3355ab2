"""An SMTP sink for the crash report's tests: a server on 127.0.0.1 that offers STARTTLS with a
test authority's "localhost" certificate and keeps every mail it accepts.

A mail counts at the "250" after its DATA: under Wine the client's TLS close leaves the server a
bad record after that, which the sink ignores. Options make the server refuse STARTTLS
(starttls=False) or accept connections and never greet (greet=False).
"""
import socket
import ssl
import threading
import time


class SmtpSink:
    def __init__(self, authority=None, starttls=True, greet=True, require_tls=True):
        self.authority = authority
        self.starttls = starttls and authority is not None
        self.greet = greet
        self.require_tls = require_tls
        self.mails = []          # the DATA of each accepted mail, bytes, dot-unstuffed
        self.envelopes = []      # (MAIL FROM address, [RCPT TO addresses]) of each mail
        self.connections = 0
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(8)
        self._listener.settimeout(0.2)
        self.port = self._listener.getsockname()[1]
        self._threads = []

    def __enter__(self):
        thread = threading.Thread(target=self._accept_loop, daemon=True)
        thread.start()
        self._threads.append(thread)
        return self

    def __exit__(self, *exc):
        self._stop.set()
        for thread in self._threads:
            thread.join(timeout=5)
        self._listener.close()
        return False

    def wait_for_mails(self, count, timeout):
        """True once count mails have arrived, False when timeout seconds pass first."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self._lock:
                if len(self.mails) >= count:
                    return True
            time.sleep(0.1)
        with self._lock:
            return len(self.mails) >= count

    def _accept_loop(self):
        while not self._stop.is_set():
            try:
                conn, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with self._lock:
                self.connections += 1
            thread = threading.Thread(target=self._serve_guarded, args=(conn,), daemon=True)
            thread.start()
            self._threads.append(thread)

    def _serve_guarded(self, conn):
        stream = _LineStream(conn)
        try:
            self._serve(stream)
        except (OSError, ssl.SSLError, ValueError):
            pass  # a client that went away, or Wine's TLS close after the mail
        finally:
            # The TLS socket, once wrapped, is closed as well as the plain one under it.
            for sock in (stream.conn, conn):
                try:
                    sock.close()
                except OSError:
                    pass

    def _serve(self, stream):
        stream.conn.settimeout(180)
        if not self.greet:
            # Holds the connection open without a word until the test ends.
            while not self._stop.wait(0.2):
                pass
            return
        stream.send(b"220 localhost ESMTP test sink\r\n")
        tls = False
        sender, recipients = None, []
        while True:
            line = stream.read_line()
            if line is None:
                return
            command = line.decode("latin-1").strip()
            verb = command.split(" ", 1)[0].upper()
            if verb in ("EHLO", "HELO"):
                lines = ["250-localhost"]
                if self.starttls and not tls:
                    lines.append("250-STARTTLS")
                lines.append("250 8BITMIME")
                stream.send(("\r\n".join(lines) + "\r\n").encode())
            elif verb == "STARTTLS" and self.starttls and not tls:
                stream.send(b"220 Ready to start TLS\r\n")
                stream.wrap(self.authority.server_context())
                tls = True
            elif verb == "MAIL":
                if self.require_tls and self.starttls and not tls:
                    stream.send(b"530 Must issue a STARTTLS command first\r\n")
                    continue
                sender, recipients = _address(command), []
                stream.send(b"250 OK\r\n")
            elif verb == "RCPT":
                recipients.append(_address(command))
                stream.send(b"250 OK\r\n")
            elif verb == "DATA":
                stream.send(b"354 End data with <CR><LF>.<CR><LF>\r\n")
                data = stream.read_data()
                if data is None:
                    return
                with self._lock:
                    self.mails.append(data)
                    self.envelopes.append((sender, recipients))
                stream.send(b"250 OK: queued\r\n")
            elif verb == "RSET":
                sender, recipients = None, []
                stream.send(b"250 OK\r\n")
            elif verb == "NOOP":
                stream.send(b"250 OK\r\n")
            elif verb == "QUIT":
                stream.send(b"221 Bye\r\n")
                return
            else:
                stream.send(b"502 Command not implemented\r\n")


def _address(command):
    start, end = command.find("<"), command.find(">")
    return command[start + 1:end] if 0 <= start < end else ""


class _LineStream:
    """Line reading over a socket that may be wrapped in TLS half-way."""

    def __init__(self, conn):
        self.conn = conn
        self.buffer = b""

    def wrap(self, context):
        self.conn = context.wrap_socket(self.conn, server_side=True)
        self.buffer = b""

    def send(self, data):
        self.conn.sendall(data)

    def _fill(self):
        chunk = self.conn.recv(1 << 20)
        if not chunk:
            return False
        self.buffer += chunk
        return True

    def read_line(self):
        while b"\r\n" not in self.buffer:
            if not self._fill():
                return None
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line

    def read_data(self):
        """The message up to the line of a single dot, with leading dots unstuffed."""
        # A leading line end lets an end mark right after DATA match as well.
        data = bytearray(b"\r\n" + self.buffer)
        self.buffer = b""
        searched = 0
        while True:
            index = data.find(b"\r\n.\r\n", searched)
            if index >= 0:
                break
            searched = max(0, len(data) - 4)
            chunk = self.conn.recv(1 << 20)
            if not chunk:
                return None
            data += chunk
        self.buffer = bytes(data[index + 5:])
        body = bytes(data[:index + 2]).replace(b"\r\n..", b"\r\n.")
        return body[2:]
