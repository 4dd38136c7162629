#!/usr/bin/env python3
"""CPU of the whole program (offscreen window) while a device streams at
115200 baud's pace: a local pseudo-terminal beside the same kind of line
served by a ser2net of its own on 127.0.0.1 over RFC 2217.

    bench/net/paced_stream.py build/release/src/kervalo [seconds, default 10]
"""
import os, pty, socket, subprocess, sys, tempfile, time

KERVALO = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
RATE = 11520  # bytes a second at 115200 8N1
TEXT = b"T=23.5 H=41 P=1013 ok\r\n"


def cpu(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS"):
            return int(line.split()[1]) // 1024
    return 0


def stream(master, pid):
    time.sleep(2.0)  # start-up is not counted
    start_cpu, start, sent = cpu(pid), time.monotonic(), 0
    while time.monotonic() - start < SECONDS:
        due = int((time.monotonic() - start) * RATE)
        while sent < due:
            piece = TEXT[: min(len(TEXT), due - sent)]
            os.write(master, piece)
            sent += len(piece)
        time.sleep(0.002)
    used = cpu(pid) - start_cpu
    return sent, used / SECONDS * 100, rss(pid)


def run(port_value, master):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    program = subprocess.Popen([KERVALO, "-p", "1=" + port_value, "-b", "115200"], env=env,
                               stderr=subprocess.DEVNULL)
    try:
        return stream(master, program.pid)
    finally:
        program.terminate()
        program.wait()


def main():
    rows = []
    master, slave = pty.openpty()
    rows.append(("local pty",) + run(os.ttyname(slave), master))
    os.close(master), os.close(slave)

    master, slave = pty.openpty()
    with tempfile.TemporaryDirectory() as folder:
        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        port = sock.getsockname()[1]
        sock.close()
        config = os.path.join(folder, "ser2net.yaml")
        with open(config, "w") as f:
            f.write(f"connection: &board\n  accepter: telnet(rfc2217),tcp,127.0.0.1,{port}\n"
                    f"  connector: serialdev,{os.ttyname(slave)},115200n81,local\n")
        server = subprocess.Popen(["ser2net", "-n", "-d", "-c", config, "-P",
                                   os.path.join(folder, "pid")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(0.5)
            rows.append(("rfc2217 via ser2net",) + run(f"rfc2217://127.0.0.1:{port}", master))
        finally:
            server.kill()
            server.wait()

    print(f"{'line':22} {'bytes':>8} {'kervalo CPU %':>14} {'RSS MiB':>8}")
    for row in rows:
        print(f"{row[0]:22} {row[1]:8d} {row[2]:14.2f} {row[3]:8d}")


main()
