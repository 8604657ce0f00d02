"""A TFTP server that misbehaves in one chosen way, for tftp's tests.

    python3 tftpfake.py MODE PORTFILE LOGFILE SOURCE TARGET

It binds 127.0.0.1 port 0, writes the port to PORTFILE, answers each request from
a new port, serves SOURCE's bytes to a read request and stores a write request's
data in TARGET. Every packet it receives goes to LOGFILE as one line
("RRQ name", "WRQ name", "ACK n", "DATA n length", or "raw" and the bytes' hex).
"""

import os
import socket
import struct
import sys
import threading
import time

mode, portfile, logfile, source, target = sys.argv[1:6]
log = open(logfile, "w", buffering=1)


def describe(packet):
    if len(packet) >= 2:
        op = struct.unpack("!H", packet[:2])[0]
        if op in (1, 2):
            name = packet[2:].split(b"\0")[0].decode(errors="replace")
            return ("RRQ " if op == 1 else "WRQ ") + name
        if op == 4 and len(packet) == 4:
            return "ACK %d" % struct.unpack("!H", packet[2:4])
        if op == 3 and len(packet) >= 4:
            return "DATA %d %d" % (struct.unpack("!H", packet[2:4])[0], len(packet) - 4)
    return "raw " + packet.hex()


def data(number, chunk):
    return struct.pack("!HH", 3, number & 0xFFFF) + chunk


def udp(address="127.0.0.1"):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, 0))
    return s


def await_ack(t, client, number):
    t.settimeout(30)
    while True:
        packet, where = t.recvfrom(1024)
        log.write(describe(packet) + "\n")
        if where == client and packet == struct.pack("!HH", 4, number & 0xFFFF):
            return


def noise(client, stop):
    # A third address that keeps sending to the client.
    s = udp("127.0.0.3")
    while not stop.is_set():
        s.sendto(data(1, b"noise"), client)
        stop.wait(1)


def serve(t, client, content):
    blocks = [content[i:i + 512] for i in range(0, len(content) + 1, 512)]
    dropped = False
    for index, chunk in enumerate(blocks):
        number = index + 1
        if mode == "ahead" and index == 1:
            t.sendto(data(number + 1, b"ahead"), client)
        if mode == "stray" and index == 1:
            udp().sendto(data(number, b"stray"), client)
        t.sendto(data(number, chunk), client)
        if mode == "twice":
            t.sendto(data(number, chunk), client)
        if mode == "drop" and index == 1 and not dropped:
            dropped = True
            await_ack(t, client, number)  # the first ACK of block 2 goes unanswered
        await_ack(t, client, number)


def receive(t, client):
    t.sendto(struct.pack("!HH", 4, 0), client)
    expected = 1
    stored = bytearray()
    t.settimeout(30)
    while True:
        packet, where = t.recvfrom(1024)
        log.write(describe(packet) + "\n")
        if where != client or len(packet) < 4 or packet[:2] != b"\0\3":
            continue
        number = struct.unpack("!H", packet[2:4])[0]
        if number == expected & 0xFFFF:
            stored += packet[4:]
            expected += 1
        t.sendto(struct.pack("!HH", 4, number), client)
        if number == (expected - 1) & 0xFFFF and len(packet) < 516:
            break
    with open(target + ".part", "wb") as out:
        out.write(stored)
    os.rename(target + ".part", target)


REPLIES = {
    "trunc1": b"\0",
    "trunc2": b"\0\5",
    "trunc3": b"\0\5\0",
    "error1": b"\0\5\0\1",
    "error9": b"\0\5\0\x09",
    "ackrrq": b"\0\4\0\0",
}

main = udp()
with open(portfile + ".part", "w") as f:
    f.write(str(main.getsockname()[1]))
os.rename(portfile + ".part", portfile)
requests = 0
stop = threading.Event()
while True:
    packet, client = main.recvfrom(1024)
    log.write(describe(packet) + "\n")
    requests += 1
    if mode in ("silent", "noise"):
        if mode == "noise" and requests == 1:
            threading.Thread(target=noise, args=(client, stop), daemon=True).start()
        continue
    if mode == "drop" and requests == 1:
        continue
    t = udp()
    if mode in REPLIES:
        t.sendto(REPLIES[mode], client)
        continue
    if mode in ("forged", "forgedonly"):
        udp("127.0.0.2").sendto(data(1, b"forged"), client)
        if mode == "forgedonly":
            continue
    if mode == "empty":
        t.sendto(b"", client)
    try:
        if packet[:2] == b"\0\1":
            with open(source, "rb") as f:
                serve(t, client, f.read())
        else:
            receive(t, client)
    except socket.timeout:
        log.write("timeout\n")
