#!/usr/bin/env python3
"""Stands between PostgreSQL clients and a server (host and port as arguments) and passes every
byte on, until a client sends the query COMMIT: that goes to the server, which commits, and the
client's connection is then closed without the server's answer, as when the network fails at
that moment. Prints the port it listens on (on 127.0.0.1), then serves until killed."""

import select
import socket
import struct
import sys
import threading

SSL_REQUEST, GSSENC_REQUEST = 80877103, 80877104


def serve(client, host, port):
    server = socket.create_connection((host, port))
    pending = b""
    started = False  # past the startup packet: every message has a type byte
    try:
        while True:
            readable, _, _ = select.select([client, server], [], [])
            if server in readable:
                data = server.recv(65536)
                if not data:
                    return
                client.sendall(data)
            if client not in readable:
                continue
            data = client.recv(65536)
            if not data:
                return
            pending += data
            passed = b""
            while True:
                if not started:
                    if len(pending) < 8 or len(pending) < struct.unpack("!I", pending[:4])[0]:
                        break
                    length, code = struct.unpack("!II", pending[:8])
                    passed, pending = passed + pending[:length], pending[length:]
                    started = code not in (SSL_REQUEST, GSSENC_REQUEST)
                    continue
                if len(pending) < 5 or len(pending) < 1 + struct.unpack("!I", pending[1:5])[0]:
                    break
                length = 1 + struct.unpack("!I", pending[1:5])[0]
                message, pending = pending[:length], pending[length:]
                if message[:1] == b"Q" and message[5:].rstrip(b"\0").strip().upper() == b"COMMIT":
                    server.sendall(passed + message)
                    answer = b""
                    while b"Z\0\0\0\x05" not in answer:  # ReadyForQuery: the server is done
                        data = server.recv(65536)
                        if not data:
                            break
                        answer += data
                    return
                passed += message
            if passed:
                server.sendall(passed)
    finally:
        client.close()
        server.close()


def main():
    host, port = sys.argv[1], int(sys.argv[2])
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, host, port), daemon=True).start()


if __name__ == "__main__":
    main()
