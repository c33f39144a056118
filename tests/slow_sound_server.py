#!/usr/bin/python3
"""A sound server that answers late: a Unix socket in front of a PulseAudio server's native
socket, passing everything through both ways, but holding each request to create a playback
stream for DELAY seconds before the server gets it.

A client keeps one connection to the server for its whole run, and opens a device again by
creating a new playback stream on it: the stream's creation is the request a device's
opening waits for, so holding it makes every opening as slow as a sound server that wakes a
headset or is busy elsewhere. The server's answers, and the audio the client sends once the
stream is there, pass at once.

The client must send no shared memory or descriptors (its client.conf: enable-shm = no,
enable-memfd = no), and the server must take a client whose credentials do not pass through
(module-native-protocol-unix auth-anonymous=1).

  slow_sound_server.py LISTEN SERVER DELAY LOG

LISTEN is made once the proxy listens; LOG gets a line for each request held, with the
steady clock in nanoseconds (CLOCK_MONOTONIC, as the program's trace) when it came and when
it was passed on."""

import os
import socket
import struct
import sys
import threading
import time

# The native protocol's frame: a descriptor of five big-endian 32-bit words (the payload's
# length, the channel, the offset's high and low words, the flags), then the payload. On
# the command channel the payload is a tag struct that starts with the command and its
# sequence tag, each a 'L' and a 32-bit word.
DESCRIPTOR = struct.Struct(">IIIII")
COMMAND_CHANNEL = 0xFFFFFFFF
TAG_U32 = ord("L")
CREATE_PLAYBACK_STREAM = 3


def read_exactly(sock, count):
    data = bytearray()
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return bytes(data)


def command_of(channel, payload):
    if channel != COMMAND_CHANNEL or len(payload) < 5 or payload[0] != TAG_U32:
        return None
    return struct.unpack(">I", payload[1:5])[0]


class Log:
    def __init__(self, path):
        self.file = open(path, "a", buffering=1)
        self.lock = threading.Lock()

    def held(self, came, passed):
        with self.lock:
            self.file.write(f"{came} {passed} held create-playback-stream\n")


def shut(*sockets):
    """Ends a connection both ways: the other direction's thread then ends too."""
    for sock in sockets:
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def requests(client, server, delay, log):
    """The client's frames to the server, each stream's creation held `delay` seconds."""
    try:
        while True:
            descriptor = read_exactly(client, DESCRIPTOR.size)
            if descriptor is None:
                break
            length, channel, _, _, _ = DESCRIPTOR.unpack(descriptor)
            payload = read_exactly(client, length)
            if payload is None:
                break
            if command_of(channel, payload) == CREATE_PLAYBACK_STREAM:
                came = time.monotonic_ns()
                time.sleep(delay)
                log.held(came, time.monotonic_ns())
            server.sendall(descriptor + payload)
    except OSError:
        pass
    finally:
        shut(client, server)


def answers(server, client):
    try:
        while True:
            data = server.recv(65536)
            if not data:
                break
            client.sendall(data)
    except OSError:
        pass
    finally:
        shut(client, server)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    listen_path, server_path, delay, log_path = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
    log = Log(log_path)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    # Bound under another name and renamed once listening: a client that finds the socket
    # can connect at once.
    making = listen_path + ".new"
    if os.path.exists(making):
        os.remove(making)
    listener.bind(making)
    listener.listen(8)
    os.rename(making, listen_path)
    while True:
        client, _ = listener.accept()
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            server.connect(server_path)
        except OSError:
            client.close()
            server.close()
            continue
        threading.Thread(target=requests, args=(client, server, delay, log), daemon=True).start()
        threading.Thread(target=answers, args=(server, client), daemon=True).start()


if __name__ == "__main__":
    main()
