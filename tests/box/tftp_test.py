"""tftp against a real TFTP server and against one that misbehaves.

    python3 tftp_test.py BOX real|faults|wrap|waits

real:   the system's TFTP server on a free port of 127.0.0.1 with a scratch root.
faults: tftpfake.py in one mode per fault, answered at once.
wrap:   more than 65536 blocks each way through tftpfake.py.
waits:  the modes that take time-outs (run these in parallel with the rest).
"""

import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
failures = 0


def report(name, problems):
    global failures
    if problems:
        failures += 1
        print(f"FAIL {name}: " + "; ".join(problems))
    else:
        print(f"ok   {name}")


def poll(condition, seconds, step=0.02):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(step)
    return condition()


def tftp(port, *args, stdin=b"", stdout=None, timeout=60):
    """Runs tftp; (status, output bytes, standard error bytes, seconds)."""
    start = time.monotonic()
    if isinstance(stdin, bytes):
        proc = subprocess.run(["tftp", "-h", "127.0.0.1", "-p", str(port), *args], input=stdin,
                              stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    else:
        proc = subprocess.run(["tftp", "-h", "127.0.0.1", "-p", str(port), *args], stdin=stdin,
                              stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return proc.returncode, proc.stdout or b"", proc.stderr, time.monotonic() - start


def expect(name, got, status=0, stdout=None, stderr=b"", within=None):
    code, out, err, took = got
    problems = []
    if code != status:
        problems.append(f"status {code}, wanted {status}")
    if stdout is not None and out != stdout:
        problems.append(f"{len(out)} bytes out, wanted {len(stdout)}" if len(out) > 60 or len(stdout) > 60
                        else f"stdout {out!r}, wanted {stdout!r}")
    if err != stderr:
        problems.append(f"stderr {err!r}, wanted {stderr!r}")
    if within is not None and took > within:
        problems.append(f"took {took:.1f} s, wanted under {within} s")
    report(name, problems)
    return not problems


def content(size, seed):
    return random.Random(seed).randbytes(size)


def freeport():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def bound(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind(("127.0.0.1", port))
        return False
    except OSError:
        return True
    finally:
        s.close()


class Fake:
    """tftpfake.py in one mode, with its port and its log."""

    def __init__(self, scratch, mode, source=b""):
        self.dir = tempfile.mkdtemp(prefix=f"fake-{mode}-", dir=scratch)
        self.portfile = os.path.join(self.dir, "port")
        self.logfile = os.path.join(self.dir, "log")
        self.source = os.path.join(self.dir, "source")
        self.target = os.path.join(self.dir, "target")
        with open(self.source, "wb") as f:
            f.write(source)
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "tftpfake.py"), mode,
                                      self.portfile, self.logfile, self.source, self.target])
        if not poll(lambda: os.path.exists(self.portfile), 20):
            raise RuntimeError("tftpfake did not start")
        self.port = int(open(self.portfile).read())

    def log(self):
        with open(self.logfile) as f:
            return f.read().splitlines()

    def settled(self, pick, want, seconds=5):
        """The picked log lines once they equal want (the last packets may still be
        on their way when tftp exits), or as they are after a bounded wait."""
        got = []

        def check():
            got[:] = [line for line in self.log() if pick(line)]
            return got == want
        poll(check, seconds)
        return got

    def stored(self, seconds=10):
        poll(lambda: os.path.exists(self.target), seconds)
        with open(self.target, "rb") as f:
            return f.read()

    def close(self):
        self.proc.kill()
        self.proc.wait()


def real(scratch):
    root = os.path.join(scratch, "root")
    os.mkdir(root)
    os.chmod(root, 0o777)
    for attempt in range(5):
        port = freeport()
        server = subprocess.Popen(["in.tftpd", "-L", "-a", f"127.0.0.1:{port}", "-s", root, "-c", "-p",
                                   "-u", "root", "-U", "022"], stderr=subprocess.DEVNULL)
        if poll(lambda: bound(port) or server.poll() is not None, 10) and server.poll() is None:
            break
        server.kill()
        server.wait()
    else:
        raise RuntimeError("in.tftpd did not start")
    try:
        sizes = [0, 1, 511, 512, 1024, 100000, 33 * 1024 * 1024 + 700]
        for size in sizes:
            body = content(size, size)
            with open(os.path.join(root, f"get{size}"), "wb") as f:
                f.write(body)
            expect(f"get {size} bytes", tftp(port, f"get{size}"), stdout=body,
                   within=30 if size > 1000000 else None)
            with open(os.path.join(scratch, "in"), "wb") as f:
                f.write(body)
            with open(os.path.join(scratch, "in"), "rb") as f:
                got = tftp(port, "-c", f"put{size}", stdin=f)
            if expect(f"put {size} bytes from a file", got, stdout=b""):
                with open(os.path.join(root, f"put{size}"), "rb") as f:
                    report(f"put {size} bytes arrived whole", [] if f.read() == body else ["differs"])
        for size in sizes[:-1]:
            body = content(size, size + 1)
            # A pipe that delivers its data 7 bytes at a time.
            proc = subprocess.Popen(["tftp", "-h", "127.0.0.1", "-p", str(port), "-c", f"pipe{size}"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            for i in range(0, size, 7):
                proc.stdin.write(body[i:i + 7])
                proc.stdin.flush()
            proc.stdin.close()
            out, err = proc.stdout.read(), proc.stderr.read()
            proc.wait(60)
            if expect(f"put {size} bytes from a pipe in 7-byte pieces", (proc.returncode, out, err, 0), stdout=b""):
                with open(os.path.join(root, f"pipe{size}"), "rb") as f:
                    report(f"put {size} bytes from a pipe arrived whole", [] if f.read() == body else ["differs"])
        expect("a missing file", tftp(port, "nosuchfile"), status=1, stdout=b"",
               stderr=b"tftp: error: File not found\n")
        long255 = "n" * 255
        with open(os.path.join(root, long255), "wb") as f:
            f.write(b"long name\n")
        expect("a name of 255 characters", tftp(port, long255), stdout=b"long name\n")
        expect("a name of 256 characters", tftp(port, "n" * 256), status=1, stdout=b"",
               stderr=b"tftp: filename too long\n")
        expect("-c -x performs a get", tftp(port, "-c", "-x", "get511"), stdout=content(511, 511))
        expect("-x -c performs a put", tftp(port, "-x", "-c", "putlast", stdin=b"last\n"), stdout=b"")
        expect("a get into /dev/full",
               tftp(port, "get1024", stdout=open("/dev/full", "wb")), status=1,
               stderr=b"tftp: write <stdout>: No space left on device\n")
    finally:
        server.kill()
        server.wait()


def faults(scratch):
    body = content(1500, 7)
    small = content(100, 8)
    cases = [
        # mode, argv, standard input, status, output, standard error
        ("forged", [], b"", 0, body, b""),
        ("stray", [], b"", 0, body, b""),
        ("ahead", [], b"", 0, body, b""),
        ("twice", [], b"", 0, body, b""),
        ("empty", [], b"", 0, body, b""),
        ("trunc1", [], b"", 1, b"", b"tftp: truncated packet\n"),
        ("trunc2", [], b"", 1, b"", b"tftp: truncated packet\n"),
        ("trunc3", [], b"", 1, b"", b"tftp: truncated packet\n"),
        ("trunc3", ["-c"], b"x", 1, b"", b"tftp: truncated packet\n"),
        ("error1", [], b"", 1, b"", b"tftp: error: File not found\n"),
        ("error1", ["-c"], b"x", 1, b"", b"tftp: error: File not found\n"),
        ("error9", [], b"", 1, b"", b"tftp: bad error code: 9\n"),
        ("ackrrq", [], b"", 1, b"", b"tftp: bad opcode: 4\n"),
    ]
    for mode, args, stdin, status, out, err in cases:
        fake = Fake(scratch, mode, body)
        try:
            expect(f"{mode} {' '.join(args)}".strip(), tftp(fake.port, *args, "f", stdin=stdin),
                   status=status, stdout=out, stderr=err, within=4)
            isack = lambda line: line.startswith("ACK")
            if mode in ("ahead", "stray", "forged"):
                want = ["ACK 1", "ACK 2", "ACK 3"]
                acks = fake.settled(isack, want)
                report(f"{mode}: each block acknowledged once", [] if acks == want else [repr(acks)])
            if mode == "twice":
                # tftp ends at the first copy of the last block.
                want = ["ACK 1", "ACK 1", "ACK 2", "ACK 2", "ACK 3"]
                acks = fake.settled(isack, want)
                report("twice: duplicates acknowledged again", [] if acks == want else [repr(acks)])
        finally:
            fake.close()

    # Puts: full blocks but the last, one empty block for empty input.
    for size, blocks in [(0, ["DATA 1 0"]), (1024, ["DATA 1 512", "DATA 2 512", "DATA 3 0"]),
                         (1100, ["DATA 1 512", "DATA 2 512", "DATA 3 76"])]:
        fake = Fake(scratch, "normal")
        try:
            body = content(size, size)
            proc = subprocess.Popen(["tftp", "-h", "127.0.0.1", "-p", str(fake.port), "-c", "f"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            for i in range(0, size, 7):
                proc.stdin.write(body[i:i + 7])
                proc.stdin.flush()
            proc.stdin.close()
            err = proc.stderr.read()
            proc.wait(30)
            expect(f"put {size} bytes", (proc.returncode, b"", err, 0))
            stored = fake.stored()
            sent = [line for line in fake.log() if line.startswith("DATA")]
            report(f"put {size} bytes: blocks {blocks}",
                   ([] if sent == blocks else [repr(sent)]) + ([] if stored == body else ["stored differs"]))
        finally:
            fake.close()
    fake = Fake(scratch, "normal")
    try:
        directory = os.open("/", os.O_RDONLY)
        got = tftp(fake.port, "-c", "f", stdin=directory)
        os.close(directory)
        expect("a put from a directory", got, status=1,
               stderr=b"tftp: read <stdin>: Is a directory\n")
        report("a put from a directory sends no data",
               [line for line in fake.log() if line.startswith("DATA")])
    finally:
        fake.close()


def wrap(scratch):
    body = content(65600 * 512 + 100, 9)
    fake = Fake(scratch, "normal", body)
    try:
        expect("a get of 65,600 blocks", tftp(fake.port, "f"), stdout=body, within=60)
        acks = [line for line in fake.log() if line.startswith("ACK")]
        report("get: numbers wrap from 65535 to 0",
               [] if acks[65534:65537] == ["ACK 65535", "ACK 0", "ACK 1"] and len(acks) == 65601
               else [repr(acks[65534:65537]), f"{len(acks)} ACKs"])
    finally:
        fake.close()
    fake = Fake(scratch, "normal")
    try:
        expect("a put of 65,600 blocks", tftp(fake.port, "-c", "f", stdin=body), within=60)
        sent = [line.split()[1] for line in fake.log() if line.startswith("DATA")]
        report("put: numbers wrap from 65535 to 0",
               ([] if sent[65534:65537] == ["65535", "0", "1"] and len(sent) == 65601
                else [repr(sent[65534:65537]), f"{len(sent)} blocks"])
               + ([] if fake.stored() == body else ["stored differs"]))
    finally:
        fake.close()


def waits(scratch):
    body = content(1500, 10)
    runs = []

    def one(mode, check):
        fake = Fake(scratch, mode, body)
        try:
            got = tftp(fake.port, "f", timeout=60)
            runs.append((mode, got, fake.log(), check))
        finally:
            fake.close()

    def forgedonly(got, log):
        expect("forged datagram only", got, status=1, stdout=b"", stderr=b"tftp: transfer timed out\n", within=30)

    def drop(got, log):
        expect("first RRQ and one ACK dropped", got, stdout=body, within=20)
        report("drop: request and ACK sent again",
               [] if log[:2] == ["RRQ f", "RRQ f"] and log.count("ACK 2") == 2 and got[3] > 9.5
               else [repr(log), f"{got[3]:.1f} s"])

    def silent(got, log):
        expect("a silent server", got, status=1, stdout=b"", stderr=b"tftp: transfer timed out\n", within=30)
        report("silent: five requests about 5 s apart in about 25 s",
               [] if log == ["RRQ f"] * 5 and 24 < got[3] < 30 else [repr(log), f"{got[3]:.1f} s"])

    def noise(got, log):
        expect("a silent server and a noisy third address", got, status=1, stdout=b"",
               stderr=b"tftp: transfer timed out\n", within=30)

    threads = [threading.Thread(target=one, args=a) for a in
               [("forgedonly", forgedonly), ("drop", drop), ("silent", silent), ("noise", noise)]]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for mode, got, log, check in runs:
        check(got, log)


def main():
    box = os.path.abspath(sys.argv[1])
    group = sys.argv[2]
    scratch = tempfile.mkdtemp(prefix=f"korel-tftp-{group}-")
    os.chmod(scratch, 0o755)
    os.symlink(box, os.path.join(scratch, "tftp"))
    os.environ["PATH"] = scratch + os.pathsep + os.environ["PATH"]
    try:
        {"real": real, "faults": faults, "wrap": wrap, "waits": waits}[group](scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
