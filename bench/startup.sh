#!/usr/bin/env bash
# Start-up cost and memory of the release build against the yardstick (a
# static C program that only prints the packet line). Builds nothing: run
#   cmake --preset release && cmake --build --preset release
# first. Paired runs (100 unless told), medians.
#
#   bench/startup.sh [runs]
#
# Prints, for a one-shot dry run, an upload to a fake APRS-IS server on
# 127.0.0.1 and a periodic dry run left idle for a few seconds: the wall-time
# ratio to the yardstick and the peak (or, when idle, resident) memory, each
# beside its target. Two floors are measured too: the same C program linked
# against the shared glibc (the least for a program that keeps glibc shared),
# and a C++ one that keeps the system's C++ runtime as the program does. The
# one-shot run is judged against the second: the system's libstdc++ alone
# costs a program some 1.7x the first.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure_packages.sh
ensure_packages time python3
for binary in build/stellmark build/yardstick build/yardstick_shared_libc build/yardstick_system_cxx; do
  [ -x "$binary" ] || { echo "$binary is missing: build the release preset first" >&2; exit 1; }
done
exec python3 - "${1:-100}" <<'PY'
import os, random, shutil, signal, socket, ssl, statistics, subprocess, sys, tempfile, threading, time

runs = int(sys.argv[1])
root = tempfile.mkdtemp()
app = os.path.join(root, "app")
os.mkdir(app)
shutil.copy("build/stellmark", app)
program = os.path.join(app, "stellmark")
yardstick = os.path.abspath("build/yardstick")
yardstick_shared = os.path.abspath("build/yardstick_shared_libc")
yardstick_cxx = os.path.abspath("build/yardstick_system_cxx")
base = ('"simulate_track": false, "latitude_override": 31.2304, "longitude_override": 121.4737, '
        '"callsign": "N0CALL", "comment": "Stellmark"')

def configure(extra):
    with open(os.path.join(app, "config.json"), "w") as f:
        f.write("{" + base + ", " + extra + "}")

def spawn(argv):
    return os.posix_spawn(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])

faults = {}
shuffle = random.Random(1).shuffle

def wall(argv):
    """Wall seconds of one run, output discarded. Its page faults, on this
    virtual machine the bulk of a start-up's cost, are noted by program."""
    begin = time.perf_counter()
    _, status, usage = os.wait4(spawn(argv), 0)
    seconds = time.perf_counter() - begin
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed with status {status}")
    faults.setdefault(argv[0], []).append(usage.ru_minflt)
    return seconds

def peak_kib(argv):
    """Peak RSS of one run. Measured by GNU time, a small parent: a child of
    this Python process would count the pages it shares with Python."""
    report = os.path.join(root, "time.txt")
    os.waitpid(spawn(["/usr/bin/time", "-f", "%M", "-o", report] + argv), 0)
    with open(report) as f:
        return int(f.read().split()[-1])

def fake_aprs_is(stop, tls=None):
    """Greets, answers the login as verified, closes after the packet line;
    over TLS when given a server context."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    listener.settimeout(0.2)
    def serve():
        while not stop.is_set():
            try:
                peer, _ = listener.accept()
            except socket.timeout:
                continue
            if tls:
                try:
                    peer = tls.wrap_socket(peer, server_side=True)
                except (ssl.SSLError, OSError):
                    peer.close()
                    continue
            with peer:
                peer.sendall(b"# aprsc 2.1.19\r\n")
                received = b""
                while received.count(b"\n") < 2:
                    chunk = peer.recv(1024)
                    if not chunk:
                        break
                    received += chunk
                    if received.count(b"\n") == 1 and b"logresp" not in received:
                        peer.sendall(b"# logresp N0CALL verified, server T2BENCH\r\n")
                        received += b"logresp"
        listener.close()
    threading.Thread(target=serve, daemon=True).start()
    return listener.getsockname()[1]

def paired(label, wall_target, memory_target):
    """Each round times the three programs in a shuffled order: whichever
    runs first after other work (the memory runs, say) is measurably slower,
    and a fixed order would hand that to one of them every time. Peak memory
    is taken in runs of its own, after the timed rounds."""
    ratios, floors, over_floor, cxx_floors, over_cxx, own = [], [], [], [], [], []
    order = [yardstick, yardstick_shared, yardstick_cxx, program]
    for _ in range(runs):
        shuffle(order)
        seconds = {binary: wall([binary]) for binary in order}
        ratios.append(seconds[program] / seconds[yardstick])
        own.append(seconds[program])
        floors.append(seconds[yardstick_shared] / seconds[yardstick])
        over_floor.append(seconds[program] / seconds[yardstick_shared])
        cxx_floors.append(seconds[yardstick_cxx] / seconds[yardstick_shared])
        over_cxx.append(seconds[program] / seconds[yardstick_cxx])
    peaks = [peak_kib([program]) for _ in range(min(runs, 10))]
    ratio = statistics.median(ratios)
    judged = statistics.median(over_cxx)
    peak = max(peaks) / 1024
    verdict = "ok" if (wall_target is None or judged <= wall_target) and peak <= memory_target else "OVER"
    wall_text = f"{ratio:.2f}x" + (f" {judged:.2f}x C++ floor (<= {wall_target}x)" if wall_target else
                                   f" {statistics.median(own) * 1000:.0f} ms")
    print(f"{label:<30} {wall_text:<16} {peak:5.2f} MiB peak (<= {memory_target} MiB)  {verdict}")
    if wall_target:
        print(f"{'':<30} shared-glibc floor {statistics.median(floors):.2f}x; "
              f"program {statistics.median(over_floor):.2f}x the floor; "
              f"C++ runtime floor {statistics.median(cxx_floors):.2f}x the glibc floor")
    print(f"{'':<30} page faults: program {statistics.median(faults.pop(program)):.0f}, "
          f"floor {statistics.median(faults.pop(yardstick_shared)):.0f}, "
          f"C++ floor {statistics.median(faults.pop(yardstick_cxx)):.0f}, "
          f"yardstick {statistics.median(faults.pop(yardstick)):.0f}")

print(f"{runs} paired runs each; wall time as a multiple of the yardstick's, median")
configure('"interval_enabled": false, "upload_to_aprs_is": false')
paired("one-shot dry run", 1.5, 4.0)

stop = threading.Event()
port = fake_aprs_is(stop)
configure(f'"interval_enabled": false, "server": "127.0.0.1", "tcp_port": {port}, "passcode": "-1"')
paired("upload to 127.0.0.1", None, 4.0)
stop.set()

# The same upload over TLS: a certificate for 127.0.0.1, checked against
# itself as the CA file. OpenSSL is loaded for this run only.
key, certificate = os.path.join(root, "tls.key"), os.path.join(root, "tls.pem")
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                "-out", certificate, "-days", "2", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
tls.load_cert_chain(certificate, key)
stop = threading.Event()
port = fake_aprs_is(stop, tls)
configure(f'"interval_enabled": false, "server": "127.0.0.1", "tcp_port": {port}, "passcode": "-1", '
          f'"aprs_is_tls": {{"ca_file": "{certificate}"}}')
paired("upload over TLS", None, 12.0)
stop.set()

configure('"interval_enabled": true, "interval_seconds": 3600, "upload_to_aprs_is": false')
pid = spawn([program])
time.sleep(3)
with open(f"/proc/{pid}/status") as f:
    rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:")) / 1024
os.kill(pid, signal.SIGINT)
os.waitpid(pid, 0)
verdict = "ok" if rss <= 4.0 else "OVER"
print(f"{'periodic run, idle after 3 s':<30} {'':<16} {rss:5.2f} MiB resident (<= 4.0 MiB)  {verdict}")
shutil.rmtree(root)
PY
