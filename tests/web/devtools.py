"""Chromium's DevTools protocol over its WebSocket, with nothing but Python's standard library: a
connection to one headless Chromium, that many tests and processes can hold at once, each working
in tabs of their own."""

import base64
import json
import os
import socket
import struct
import threading
import urllib.parse


class DevToolsError(Exception):
    """The browser answered a command with an error, or went away."""


class Connection:
    """One WebSocket to the browser's DevTools endpoint (ws://host:port/devtools/browser/...).
    Commands may be sent from any thread; events are handed, on the reading thread, to the
    listeners of their session."""

    def __init__(self, url, timeout=30):
        address = urllib.parse.urlsplit(url)
        self.socket = socket.create_connection((address.hostname, address.port), timeout)
        self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        key = base64.b64encode(os.urandom(16)).decode()
        self.socket.sendall((f"GET {address.path} HTTP/1.1\r\nHost: {address.netloc}\r\n"
                             "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                             f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n"
                             ).encode())
        self.stream = self.socket.makefile("rb")
        status = self.stream.readline()
        if b" 101 " not in status:
            raise DevToolsError(f"{url} did not take a WebSocket: {status!r}")
        while self.stream.readline() not in (b"\r\n", b""):
            pass
        self.socket.settimeout(None)
        self.sending = threading.Lock()
        self.guard = threading.Lock()  # guards what follows
        self.next_id = 0
        self.answers = {}  # id: [a threading.Event, the answer once it came]
        self.listeners = {}  # session id (None: the browser's own): [callables taking an event]
        self.gone = None
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def send(self, method, params=None, session=None, timeout=60):
        """The command's result; DevToolsError if the browser answers with an error."""
        with self.guard:
            if self.gone:
                raise DevToolsError(f"{method}: {self.gone}")
            self.next_id += 1
            number = self.next_id
            waiting = self.answers[number] = [threading.Event(), None]
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self._write(0x1, json.dumps(message).encode())
        if not waiting[0].wait(timeout):
            with self.guard:
                self.answers.pop(number, None)
            raise DevToolsError(f"{method}: no answer within {timeout} s")
        answer = waiting[1]
        if answer is None:
            raise DevToolsError(f"{method}: {self.gone}")
        if "error" in answer:
            raise DevToolsError(f"{method}: {answer['error'].get('message')} "
                                f"({answer['error'].get('data', '')})")
        return answer.get("result", {})

    def listen(self, session, listener):
        with self.guard:
            self.listeners.setdefault(session, []).append(listener)

    def forget(self, session):
        with self.guard:
            self.listeners.pop(session, None)

    def close(self):
        try:
            self._write(0x8, b"")
        except OSError:
            pass
        try:
            self.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.reader.join(5)
        self.stream.close()
        self.socket.close()

    def _write(self, opcode, payload):
        # A client's frames are masked (RFC 6455, 5.3).
        mask = os.urandom(4)
        length = len(payload)
        if length < 126:
            header = struct.pack("!BB", 0x80 | opcode, 0x80 | length)
        elif length < 1 << 16:
            header = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, length)
        else:
            header = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, length)
        repeated = (mask * (length // 4 + 1))[:length]
        masked = (int.from_bytes(payload, "big") ^ int.from_bytes(repeated, "big")).to_bytes(
            length, "big") if length else b""
        with self.sending:
            self.socket.sendall(header + mask + masked)

    def _frame(self):
        """(fin, opcode, payload) of the next frame, or None at the end of the stream."""
        head = self.stream.read(2)
        if len(head) < 2:
            return None
        fin, opcode, length = head[0] & 0x80, head[0] & 0x0F, head[1] & 0x7F
        if length == 126:
            length = struct.unpack("!H", self.stream.read(2))[0]
        elif length == 127:
            length = struct.unpack("!Q", self.stream.read(8))[0]
        mask = self.stream.read(4) if head[1] & 0x80 else None
        payload = self.stream.read(length)
        if len(payload) < length:
            return None
        if mask:
            repeated = (mask * (length // 4 + 1))[:length]
            payload = (int.from_bytes(payload, "big") ^ int.from_bytes(repeated, "big")
                       ).to_bytes(length, "big")
        return fin, opcode, payload

    def _read(self):
        parts = []
        why = "the browser closed its connection"
        try:
            while True:
                frame = self._frame()
                if frame is None:
                    break
                fin, opcode, payload = frame
                if opcode == 0x8:
                    break
                if opcode == 0x9:
                    self._write(0xA, payload)
                    continue
                if opcode not in (0x0, 0x1, 0x2):
                    continue
                parts.append(payload)
                if not fin:
                    continue
                message = json.loads(b"".join(parts))
                parts = []
                self._hand(message)
        except (OSError, ValueError) as error:
            why = f"the connection to the browser failed ({error})"
        with self.guard:
            self.gone = why
            waiting = list(self.answers.values())
            self.answers.clear()
        for event, _ in waiting:
            event.set()

    def _hand(self, message):
        if "id" in message:
            with self.guard:
                waiting = self.answers.pop(message["id"], None)
            if waiting:
                waiting[1] = message
                waiting[0].set()
            return
        with self.guard:
            listeners = list(self.listeners.get(message.get("sessionId"), []))
        for listener in listeners:
            listener(message)
