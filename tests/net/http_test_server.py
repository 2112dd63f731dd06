#!/usr/bin/env python3
"""HTTP test server for the engine's network tests. Loopback only.

    http_test_server.py DIR

Listens on 127.0.0.1 with free ports: two plain HTTP ports ("http" and
"http2", for redirects to another port), "https" (a certificate for
127.0.0.1 and localhost signed by DIR/ca.pem, the authority tests trust),
"https_untrusted" (signed by an authority nobody trusts) and
"https_wrongname" (trusted authority, but made out to another host). Writes
DIR/ports.json once every port listens, and runs until standard input
closes (the test holding the pipe ended) or SIGTERM.

Routes (any method):
  /echo                the exact request bytes (head and body) as the body
  /hello               "hello"
  /keepalive           "conn=<connection number> req=<request number on it>"
  /chunked             "alpha" "beta" "gamma" in three chunks, with an extension and a trailer
  /close               body delimited by closing the connection
  /status/N            status N, body "status N"
  /reject-body         answers 413 before reading the request body, and closes
  /redirect/N          N redirects (302) to /redirect/N-1 on the other plain port, then "arrived"
  /redirect-to?URL     302 to URL;  /redirect-relative: 302 to "/hello"
  /redirect-loop       302 to itself, forever
  /big?N  /bigchunked?N  N bytes of the pattern bytes(i % 251), by length / in 64 KiB chunks
  /trickle             a 25-byte body, one byte every 100 ms
  /stall               never answers;  /stall-body: a head with length 100, then silence
  /bad/<mode>          malformed answers, see BAD below
  /cloud               the cloud save service, files under DIR/cloud/<appname>/<id>/<filename>
                       (time in the same path + ".time"); password "secret"; id "ngid"
                       answers NG to info, id "okonly" answers "OK" alone, id "badup"
                       answers an upload with "WHAT".
"""
import json
import os
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

DIR = sys.argv[1]
os.makedirs(DIR, exist_ok=True)
PORTS = {}
CONNECTIONS = [0]
LOCK = threading.Lock()


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def make_certificates():
    d = DIR
    for ca in ("ca", "rogue"):
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                f"/CN=Velkora test {ca}", "-keyout", f"{d}/{ca}.key", "-out", f"{d}/{ca}.pem",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    for name, ca, san in (("server", "ca", "IP:127.0.0.1,DNS:localhost"),
                          ("untrusted", "rogue", "IP:127.0.0.1,DNS:localhost"),
                          ("wrongname", "ca", "DNS:other.example")):
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", f"/CN={name}", "-keyout",
                f"{d}/{name}.key", "-out", f"{d}/{name}.csr")
        with open(f"{d}/{name}.ext", "w") as ext:
            ext.write(f"subjectAltName={san}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        openssl("x509", "-req", "-in", f"{d}/{name}.csr", "-CA", f"{d}/{ca}.pem", "-CAkey", f"{d}/{ca}.key",
                "-CAcreateserial", "-days", "2", "-extfile", f"{d}/{name}.ext", "-out", f"{d}/{name}.pem")


def pattern(start, count):
    base = bytes(i % 251 for i in range(251)) * (65536 // 251 + 2)
    out = bytearray()
    pos = start
    while count > 0:
        offset = pos % 251
        take = min(count, 65536)
        out += base[offset:offset + take]
        pos += take
        count -= take
    return bytes(out)


def response(status, body=b"", headers=None, reason="OK"):
    head = f"HTTP/1.1 {status} {reason}\r\n"
    hdrs = {"Content-Length": str(len(body))}
    if headers:
        hdrs.update(headers)
    for k, v in hdrs.items():
        if v is not None:
            head += f"{k}: {v}\r\n"
    return head.encode() + b"\r\n" + body


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        with LOCK:
            CONNECTIONS[0] += 1
            self.number = CONNECTIONS[0]
        self.requests = 0
        self.buffer = b""
        self.request.settimeout(60)

    def read_request(self):
        while b"\r\n\r\n" not in self.buffer:
            data = self.request.recv(65536)
            if not data:
                return None
            self.buffer += data
        head, _, rest = self.buffer.partition(b"\r\n\r\n")
        if b" /reject-body " in head.split(b"\r\n", 1)[0]:
            # Refuses before reading the body (and closes).
            self.buffer = b""
            return head + b"\r\n\r\n", b""
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        while len(rest) < length:
            data = self.request.recv(65536)
            if not data:
                return None
            rest += data
        self.buffer = rest[length:]
        return head + b"\r\n\r\n", rest[:length]

    def handle(self):
        try:
            while True:
                got = self.read_request()
                if got is None:
                    return
                self.requests += 1
                if not self.answer(*got):
                    return
        except (ConnectionError, socket.timeout, ssl.SSLError, OSError):
            return

    def send(self, data):
        self.request.sendall(data)

    def silence(self):
        # Holds the connection open without a byte until the client gives up.
        try:
            while self.request.recv(65536):
                pass
        except OSError:
            pass

    def answer(self, head, body):
        line = head.split(b"\r\n", 1)[0].decode("latin-1")
        method, target, _ = line.split(" ", 2)
        path, _, query = target.partition("?")
        other = PORTS["http2"] if self.server.server_address[1] == PORTS["http"] else PORTS["http"]
        if path == "/echo":
            self.send(response(200, head + body, {"Content-Type": "application/octet-stream"}))
        elif path == "/reject-body":
            self.send(response(413, b"too large", {"Connection": "close"}))
            return False
        elif path == "/hello":
            self.send(response(200, b"hello"))
        elif path == "/keepalive":
            self.send(response(200, f"conn={self.number} req={self.requests}".encode()))
        elif path == "/chunked":
            self.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      b"5\r\nalpha\r\n4;ext=1\r\nbeta\r\n05\r\ngamma\r\n0\r\nX-Trailer: t\r\n\r\n")
        elif path == "/close":
            self.send(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the close")
            return False
        elif path.startswith("/status/"):
            code = int(path[8:])
            self.send(response(code, f"status {code}".encode(), reason="X"))
        elif path.startswith("/redirect/"):
            n = int(path[10:])
            if n == 0:
                self.send(response(200, f"arrived on {self.server.server_address[1]}".encode()))
            else:
                self.send(response(302, b"", {"Location": f"http://localhost:{other}/redirect/{n - 1}"}))
        elif path == "/redirect-to":
            self.send(response(302, b"moved", {"Location": urllib.parse.unquote(query)}))
        elif path == "/redirect-relative":
            self.send(response(301, b"", {"Location": "/hello"}))
        elif path == "/redirect-loop":
            self.send(response(302, b"", {"Location": "/redirect-loop"}))
        elif path in ("/big", "/bigchunked"):
            size = int(query)
            if path == "/big":
                self.send(f"HTTP/1.1 200 OK\r\nContent-Length: {size}\r\n\r\n".encode())
                sent = 0
                while sent < size:
                    piece = pattern(sent, min(1 << 20, size - sent))
                    self.send(piece)
                    sent += len(piece)
            else:
                self.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                sent = 0
                while sent < size:
                    piece = pattern(sent, min(65536, size - sent))
                    self.send(f"{len(piece):x}\r\n".encode() + piece + b"\r\n")
                    sent += len(piece)
                self.send(b"0\r\n\r\n")
        elif path == "/stall":
            self.silence()
            return False
        elif path == "/trickle":
            # Slow but alive: one byte every 100 ms.
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: 25\r\n\r\n")
            for byte in b"a slow but steady answer!":
                time.sleep(0.1)
                self.send(bytes([byte]))
        elif path == "/stall-body":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc")
            self.silence()
            return False
        elif path.startswith("/bad/"):
            return self.bad(path[5:])
        elif path == "/cloud":
            return self.cloud(method, query, head, body)
        else:
            self.send(response(404, b"not found", reason="Not Found"))
        return True

    BAD = {
        "chunk-huge": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8000000000000000\r\nabc",
        "chunk-junk": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
        "chunk-no-crlf": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY0\r\n\r\n",
        "longer-body": b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA BYTES",
        "short-body": b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b",
        "cut-chunked": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nalpha\r\n",
        "cut-head": b"HTTP/1.1 200 OK\r\nContent-Le",
        "status-lf": b"HTTP/1.1 200 OK\nContent-Length: 2\r\n\r\nok",
        "header-lf": b"HTTP/1.1 200 OK\r\nContent-Length: 2\n\r\nok",
        "empty-name": b"HTTP/1.1 200 OK\r\n: value\r\nContent-Length: 2\r\n\r\nok",
        "garbage": b"hello there\r\n\r\n",
        "no-length": b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nbody without end",
        "gzip": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n",
        "two-lengths": b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
        "negative-length": b"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
        "interim": b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
        "no-content": b"HTTP/1.1 204 No Content\r\n\r\n",
    }

    def bad(self, mode):
        if mode in self.BAD:
            self.send(self.BAD[mode])
            if mode in ("no-length", "gzip", "chunk-huge"):
                self.silence()
                return False
            if mode in ("short-body", "cut-chunked", "cut-head"):
                return False
            return True
        if mode == "endless-headers":
            self.send(b"HTTP/1.1 200 OK\r\n")
            line = b"X-More: " + b"m" * 100 + b"\r\n"
            try:
                while True:
                    self.send(line * 100)
            except OSError:
                return False
        if mode == "long-header":
            self.send(b"HTTP/1.1 200 OK\r\nX-Long: ")
            try:
                self.send(b"L" * (10 * 1024 * 1024) + b"\r\nContent-Length: 2\r\n\r\nok")
            except OSError:
                pass
            return False
        if mode == "endless-interim":
            try:
                while True:
                    self.send(b"HTTP/1.1 100 Continue\r\n\r\n" * 100)
            except OSError:
                return False
        self.send(response(404, b"no such mode"))
        return True

    def cloud(self, method, query, head, body):
        if method == "GET":
            fields = dict(urllib.parse.parse_qsl(query, keep_blank_values=True, encoding="latin-1"))
        else:
            fields = parse_multipart(head, body)
        mode = fields.get("mode", b"" if method != "GET" else "")
        text = lambda v: v.decode("latin-1") if isinstance(v, bytes) else v
        mode, app, uid, pw, name = (text(fields.get(k, "")) for k in ("mode", "appname", "id", "pass", "filename"))
        with open(os.path.join(DIR, "cloud.log"), "a", encoding="latin-1") as log:
            log.write(f"{method} {mode} app={app} id={uid} pass={pw} filename={name} filetime={text(fields.get('filetime', ''))}\n")
        store = os.path.join(DIR, "cloud", app, uid, name)
        if pw != "secret":
            answer = "NG,wrong password"
        elif mode == "info":
            if uid == "ngid":
                answer = "NG,account locked"
            elif uid == "okonly":
                answer = "OK"
            else:
                remote = 0
                if os.path.exists(store + ".time"):
                    remote = int(open(store + ".time").read())
                answer = f"OK,{remote}"
        elif mode == "down":
            if uid == "refused":
                self.send(response(500, b"server error page"))
                return True
            data = open(store, "rb").read() if os.path.exists(store) else b""
            self.send(response(200, data))
            return True
        elif mode == "up":
            if uid == "badup":
                answer = "WHAT"
            else:
                os.makedirs(os.path.dirname(store), exist_ok=True)
                with open(store, "wb") as f:
                    f.write(fields.get("file", b""))
                with open(store + ".time", "w") as f:
                    f.write(text(fields.get("filetime", "0")))
                with open(store + ".upload-filename", "w", encoding="latin-1") as f:
                    f.write(text(fields.get("file.filename", "")))
                answer = "OK"
        else:
            answer = "unknown mode"
        self.send(response(200, answer.encode("utf-8")))
        return True


def parse_multipart(head, body):
    fields = {}
    boundary = None
    for line in head.split(b"\r\n"):
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-type" and b"boundary=" in value:
            boundary = value.split(b"boundary=", 1)[1].strip()
    if not boundary:
        return fields
    for part in body.split(b"--" + boundary)[1:]:
        if part.startswith(b"--"):
            break
        part_head, _, content = part[2:].partition(b"\r\n\r\n")
        content = content[:-2]
        disposition = part_head.split(b"\r\n")[0].decode("latin-1")
        params = dict(p.strip().split("=", 1) for p in disposition.split(";")[1:])
        name = params.get("name", "").strip('"')
        fields[name] = content
        if "filename" in params:
            fields[name + ".filename"] = params["filename"].strip('"')
    return fields


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class TlsServer(Server):
    def __init__(self, address, cert, key):
        super().__init__(address, Handler)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)

    def get_request(self):
        sock, addr = super().get_request()
        sock.settimeout(10)
        try:
            return self.context.wrap_socket(sock, server_side=True), addr
        except (ssl.SSLError, OSError):
            # A client that refused the certificate: hand over a closed socket.
            sock.close()
            raise OSError("handshake failed")


def main():
    make_certificates()
    servers = {
        "http": Server(("127.0.0.1", 0), Handler),
        "http2": Server(("127.0.0.1", 0), Handler),
        "https": TlsServer(("127.0.0.1", 0), f"{DIR}/server.pem", f"{DIR}/server.key"),
        "https_untrusted": TlsServer(("127.0.0.1", 0), f"{DIR}/untrusted.pem", f"{DIR}/untrusted.key"),
        "https_wrongname": TlsServer(("127.0.0.1", 0), f"{DIR}/wrongname.pem", f"{DIR}/wrongname.key"),
    }
    for name, server in servers.items():
        PORTS[name] = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(f"{DIR}/ports.json.tmp", "w") as f:
        json.dump({k: str(v) for k, v in PORTS.items()}, f)
    os.rename(f"{DIR}/ports.json.tmp", f"{DIR}/ports.json")
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    sys.stdin.read()  # until the test closes the pipe
    os._exit(0)


if __name__ == "__main__":
    main()
