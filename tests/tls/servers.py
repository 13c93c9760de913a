#!/usr/bin/env python3
# The scripted servers of the TLS case table:
#   servers.py CERTS LOGS READY CASE:PORT:KIND ...
# Each case listens at its port on every IPv4 address of the namespace (an
# address written another way, 127.0.0.010, reaches it too) and on ::1. KIND is "tls" (its
# chain CERTS/CASE.pem and key, then an APRS-IS login answered as aprsc
# answers it), "tls1.1" (the same, but no newer than TLS 1.1), "stall"
# (takes the client's hello and says nothing), "close" (takes the hello and
# closes), or "plain" (a plain-text greeting with a line break, an escape
# sequence and a NUL in it). Whatever a client sends once the handshake is
# done is appended to LOGS/CASE, and a line for each connection taken to
# LOGS/CASE.connections; the file READY appears once every port listens.
# Runs until it is ended.
import os
import socket
import ssl
import sys
import threading
import warnings

certs, logs, ready = sys.argv[1], sys.argv[2], sys.argv[3]


def record(case, data):
    with open(os.path.join(logs, case), "ab") as out:
        out.write(data)


def aprs_is(case, stream):
    stream.sendall(b"# scripted-aprsc 2.1.21\r\n")
    got = b""
    while True:
        data = stream.recv(4096)
        if not data:
            return
        record(case, data)
        got += data
        if b"\n" in got and not got.startswith(b"#logged"):
            line = got.split(b"\n", 1)[0]
            call = line.split(b" ")[1] if line.startswith(b"user ") else b"?"
            stream.sendall(b"# logresp " + call + b" verified, server T2TEST\r\n")
            got = b"#logged"


def serve(case, kind, client):
    client.settimeout(30)
    try:
        if kind == "plain":
            client.sendall(b"# aprsc 2.1.21\x00\x1b[2J\r\n[ERROR] forged line\r\n")
            while client.recv(4096):
                pass
            return
        hello = client.recv(16384)
        if kind == "stall":
            while client.recv(4096):
                pass
            return
        if kind == "close":
            return
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        # Whatever the case's certificate: the client is what is checked.
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.load_cert_chain(os.path.join(certs, case + ".pem"), os.path.join(certs, case + ".key"))
        if kind == "tls1.1":
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                context.minimum_version = ssl.TLSVersion.TLSv1
                context.maximum_version = ssl.TLSVersion.TLSv1_1
        # The hello was read above: hand it back to TLS through memory.
        incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = context.wrap_bio(incoming, outgoing, server_side=True)
        incoming.write(hello)

        class Stream:
            def pump(self):
                data = outgoing.read()
                if data:
                    client.sendall(data)

            def sendall(self, data):
                tls.write(data)
                self.pump()

            def recv(self, size):
                while True:
                    try:
                        return tls.read(size)
                    except ssl.SSLWantReadError:
                        self.pump()
                        data = client.recv(16384)
                        if not data:
                            return b""
                        incoming.write(data)
                    except (ssl.SSLZeroReturnError, ssl.SSLEOFError):
                        return b""

        stream = Stream()
        while True:
            try:
                tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                stream.pump()
                data = client.recv(16384)
                if not data:
                    return
                incoming.write(data)
            except ssl.SSLError:
                stream.pump()  # the alert, as a server sends it
                return
        stream.pump()
        aprs_is(case, stream)
    except (OSError, ssl.SSLError):
        pass
    finally:
        client.close()


def listen(case, kind, family, address, port):
    server = socket.socket(family, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if family == socket.AF_INET6:
        server.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
    server.bind((address, port))
    server.listen(8)

    def accept():
        while True:
            client, _ = server.accept()
            record(case + ".connections", b"taken\n")
            threading.Thread(target=serve, args=(case, kind, client), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()


# One server per CASE:PORT:KIND argument.
for served in sys.argv[4:]:
    case, port, kind = served.split(":")
    listen(case, kind, socket.AF_INET, "0.0.0.0", int(port))
    listen(case, kind, socket.AF_INET6, "::1", int(port))
open(ready, "w").close()
threading.Event().wait()
