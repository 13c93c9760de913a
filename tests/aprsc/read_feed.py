#!/usr/bin/env python3
# The full feed's reader for the aprsc tests:
#   read_feed.py READY FEED
# logs in to aprsc's full feed on 127.0.0.1:10152, makes the file READY once
# the server has answered the login, then appends each line from the test
# station (N0TEST-9: aprsc refuses N0CALL and its like as a source) to FEED,
# without its CR, until the server closes.
import socket
import sys

ready, feed = sys.argv[1], sys.argv[2]
s = socket.create_connection(("127.0.0.1", 10152))
s.sendall(b"user N0READ pass -1 vers feed-reader 1\r\n")
buffer = b""
with open(feed, "ab", buffering=0) as out:
    while True:
        data = s.recv(4096)
        if not data:
            break
        buffer += data
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            if line.startswith(b"# logresp"):
                open(ready, "w").close()
            if line.startswith(b"N0TEST-9>"):
                out.write(line.rstrip(b"\r") + b"\n")
