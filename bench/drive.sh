#!/usr/bin/env bash
# A drive drawn as driven: the project's own 11-minute drive (a red light,
# four 90° city turns, a highway with a curve, a roundabout, a U-turn, a
# final stop) or, given a seed, a drive made from it that the rules were
# not tuned on (straight stretches at 30 to 120 km/h, bends of 80 m to 2 km
# radius, city corners, roundabouts, stops; some ten minutes), fed in real
# time to a real gpsd as a receiver sends it, by UDP: "burst" (GGA then RMC,
# together, once a second) or "receiver" (a receiver at 4800 baud with the
# common default order: GGA, GSA and three GSV, each as long on the wire as
# it is, then RMC about half a second after GGA), read by the release build
# three times: with SmartBeaconing's usual figures (90 km/h / 60 s, 5 km/h /
# 600 s, 15 s turn time, 20°, slope 386 km/h·°, the 240 mph·° of the usual
# figures) and its drawn-track rule as it comes (30 m), the same with the
# rule off (track_error_m false), and with the program's own figures; each
# uploads to an APRS-IS server on 127.0.0.1 that this script runs; what
# arrived is scored against the drive.
# Where Dire Wolf is installed (package direwolf), it runs beside as the
# reference: the same gpsd, the same SmartBeaconing figures in its units
# (56 mph / 60 s, 3 mph / 600 s, 15 s, 20°, 240 mph·°), a tracker beacon sent
# to the same server as an IGate's (no audio: ALSA's null device, its
# network ports for other programs off), and is scored the same way.
# Builds nothing: run
#   cmake --preset release && cmake --build --preset release
# first. The NMEA written is kept as drive.nmea in the work folder (printed),
# for a replay by gpsfake.
#
#   bench/drive.sh [burst|receiver] [seed]      (default burst, the own drive)
#
# Prints, for each station: packets, moving reports without course/speed,
# the distance from the true position to the last report (mean, 95th
# percentile), the worst distance from the drive to the track the reports
# draw (worst and 95th percentile) beside the best track the same number of
# reports could draw (fixes chosen afterwards by a greedy search: a track at
# least that good exists), each manoeuvre's delay after its end, and
# fix-to-APRS-IS latency (from the moment a second's last sentence leaves
# for gpsd to the moment its report reaches the server).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure_packages.sh
ensure_packages gpsd python3
[ -x build/stellmark ] || { echo "build/stellmark is missing: build the release preset first" >&2; exit 1; }
pacing=${1:-burst}
seed=${2:-0}
case $pacing in burst|receiver) ;; *) echo "usage: bench/drive.sh [burst|receiver] [seed]" >&2; exit 2;; esac
case $seed in *[!0-9]*|'') echo "usage: bench/drive.sh [burst|receiver] [seed]" >&2; exit 2;; esac
exec python3 - "$PWD/build/stellmark" "$pacing" "$seed" <<'PY'
import json, math, os, random, re, shutil, signal, socket, statistics, subprocess, sys, tempfile, threading, time

program = sys.argv[1]
pacing = sys.argv[2]
seed = int(sys.argv[3])
work = tempfile.mkdtemp(prefix="stellmark-drive-")

# The drive: legs of (seconds, speed at start km/h, speed at end km/h,
# heading change in degrees, manoeuvre name or None).
legs = [
    (40, 0, 40, 0, None), (20, 40, 0, 0, None), (30, 0, 0, 0, "stop at the light"),
    (15, 0, 40, 0, None), (8, 20, 20, 90, "turn 1 (right)"), (40, 40, 40, 0, None),
    (8, 20, 20, -90, "turn 2 (left)"), (40, 40, 40, 0, None), (8, 20, 20, -90, "turn 3 (left)"),
    (30, 40, 40, 0, None), (8, 20, 20, 90, "turn 4 (right)"), (30, 40, 105, 0, None),
    (120, 105, 105, 0, None), (40, 105, 105, 45, "highway curve (45°)"), (60, 105, 105, 0, None),
    (20, 105, 40, 0, None), (15, 25, 25, -270, "roundabout (270°)"), (30, 40, 40, 0, None),
    (10, 10, 10, 180, "U-turn"), (30, 40, 40, 0, None), (15, 40, 0, 0, None),
    (30, 0, 0, 0, "final stop"),
]

def generated_legs(seed):
    """A drive of some ten minutes from |seed|, in the legs' terms."""
    r = random.Random(seed)
    made, speed = [(20, 0, 40, 0, None)], 40
    while sum(leg[0] for leg in made) < 600:
        kind = r.random()
        if kind < 0.3:  # a straight stretch at a new speed
            v = r.choice([30, 50, 70, 100, 120])
            made.append((r.randint(10, 60), speed, v, 0, None)); speed = v
        elif kind < 0.6:  # a bend, at a speed its radius allows
            radius = r.choice([80, 150, 300, 600, 1000, 2000])
            v = min(max(speed, 30), math.sqrt(2.5 * radius) * 3.6)
            degrees = r.uniform(20, 120) * r.choice([-1, 1])
            if v != speed: made.append((5, speed, v, 0, None))
            seconds = max(2, round(radius * math.radians(abs(degrees)) / (v / 3.6)))
            made.append((seconds, v, v, degrees, "bend %.0f° of %d m" % (abs(degrees), radius)))
            speed = v
        elif kind < 0.8:  # a city corner at 20 km/h
            made.append((5, speed, 20, 0, None))
            made.append((8, 20, 20, r.choice([-90, 90]), "corner (90°)")); speed = 20
        elif kind < 0.9:  # a roundabout
            made.append((5, speed, 25, 0, None))
            made.append((9, 25, 25, -270, "roundabout (270°)")); speed = 25
        else:  # a stop
            made.append((8, speed, 0, 0, None))
            made.append((r.randint(10, 40), 0, 0, 0, "stop")); speed = 0
    # Standing longer than the program's own turn time (60 s), so that its
    # stop rule has the time it may take.
    made.append((15, speed, 0, 0, None)); made.append((75, 0, 0, 0, "final stop"))
    return made

if seed:
    legs = generated_legs(seed)
truth = []  # per second: (lat, lon, speed km/h, heading or None)
manoeuvres = []  # (name, start second, end second, degrees)
lat, lon, heading = 48.1, 11.5, 0.0
for seconds, v0, v1, turn, name in legs:
    start = len(truth)
    for i in range(seconds):
        v = v0 + (v1 - v0) * (i + 1) / seconds
        heading = (heading + turn / seconds) % 360
        d = v / 3.6  # metres this second
        lat += d * math.cos(math.radians(heading)) / 111195.0
        lon += d * math.sin(math.radians(heading)) / (111195.0 * math.cos(math.radians(lat)))
        truth.append((lat, lon, v, heading if v >= 1 else None))
    if name:
        if name.startswith(("stop", "final")):
            # A stop begins where the speed falls to the slow speed (5 km/h).
            first = start
            while first > 0 and truth[first - 1][2] <= 5: first -= 1
            manoeuvres.append((name, first, first, 0))
        else:
            manoeuvres.append((name, start, len(truth) - 1, abs(turn)))

def checksum(body):
    s = 0
    for c in body: s ^= ord(c)
    return "$%s*%02X\r\n" % (body, s)

def dm(value, width, pos, neg):
    a = abs(value); d = int(a)
    return "%0*d%07.4f,%s" % (width, d, (a - d) * 60, pos if value >= 0 else neg)

def sentences(second, t):
    la, lo, v, hd = truth[second]
    tm = time.gmtime(t)
    hms = time.strftime("%H%M%S.00", tm); date = time.strftime("%d%m%y", tm)
    gga = checksum("GPGGA,%s,%s,%s,1,08,0.9,519.0,M,47.0,M,," % (hms, dm(la, 2, "N", "S"), dm(lo, 3, "E", "W")))
    rmc = checksum("GPRMC,%s,A,%s,%s,%.1f,%s,%s,,,A" % (hms, dm(la, 2, "N", "S"), dm(lo, 3, "E", "W"),
                   v / 1.852, "" if hd is None else "%.1f" % hd, date))
    return gga, rmc

def receiver_sentences(second, t):
    # GGA, GSA, three GSV, then RMC, each after the one before it has been
    # on the wire at 4800 baud (10 bits a character).
    gga, rmc = sentences(second, t)
    gsa = checksum("GPGSA,A,3,04,05,09,12,17,20,24,25,,,,,1.8,0.9,1.5")
    gsv = [checksum("GPGSV,3,%d,11,%02d,45,120,40,%02d,30,200,38,%02d,60,300,42,%02d,15,050,35"
                    % (i + 1, 4 * i + 1, 4 * i + 2, 4 * i + 3, 4 * i + 4)) for i in range(3)]
    out, at = [], 0.0
    for sentence in [gga, gsa] + gsv + [rmc]:
        out.append((at, sentence))
        at += len(sentence) * 10 / 4800.0
    return out

def free_port(kind):
    s = socket.socket(socket.AF_INET, kind); s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]; s.close(); return p

# The APRS-IS server: greets, verifies the login, sends keepalives, keeps
# each line with its arrival time.
arrived = []
logins = []
server = socket.socket(); server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0)); server.listen(4)
aprs_port = server.getsockname()[1]
def serve_client(conn):
    conn.sendall(b"# aprsc 2.1.14 bench\r\n")
    buf = b""; logged_in = False; last_keepalive = time.monotonic()
    conn.settimeout(1)
    while True:
        try:
            data = conn.recv(4096)
            if not data: return
        except socket.timeout:
            data = b""
        except OSError:
            return
        now = time.monotonic(); buf += data
        while b"\n" in buf:
            line, buf = buf.split(b"\n", 1)
            line = line.decode(errors="replace").rstrip("\r")
            if not logged_in and line.startswith("user "):
                logged_in = True
                logins.append(line.split()[1])
                conn.sendall(("# logresp %s verified, server BENCH\r\n" % line.split()[1]).encode())
            elif logged_in and line and not line.startswith("#"):
                arrived.append((now, line))
        if time.monotonic() - last_keepalive > 15:
            last_keepalive = time.monotonic()
            try: conn.sendall(b"# aprsc 2.1.14 keepalive\r\n")
            except OSError: return
def accept():
    while True:
        try: conn, _ = server.accept()
        except OSError: return
        threading.Thread(target=serve_client, args=(conn,), daemon=True).start()
threading.Thread(target=accept, daemon=True).start()

def free_gpsd_port():
    # Dire Wolf takes no gpsd port above the registered range (49151).
    for port in random.Random().sample(range(20000, 40000), 200):
        s = socket.socket()
        try:
            s.bind(("127.0.0.1", port)); return port
        except OSError: pass
        finally: s.close()
    sys.exit("no free port below 40000")
gpsd_port, feed_port = free_gpsd_port(), free_port(socket.SOCK_DGRAM)
gpsd = subprocess.Popen(["/usr/sbin/gpsd", "-N", "-n", "-S", str(gpsd_port), "udp://127.0.0.1:%d" % feed_port],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
for _ in range(100):
    try: socket.create_connection(("127.0.0.1", gpsd_port), 0.2).close(); break
    except OSError: time.sleep(0.05)

# Three stations on the same gpsd: the usual figures with the drawn-track
# rule as it comes, the same without it, and the program's own figures.
usual = {"fast_speed_kmh": 90, "fast_rate_seconds": 60, "slow_speed_kmh": 5,
         "slow_rate_seconds": 600, "min_turn_seconds": 15, "min_turn_degrees": 20, "turn_slope": 386}
stations = {}
running = []
for callsign, name, rule in (("N0CALL-9", "Stellmark", usual),
                             ("N0CALL-7", "Stellmark, track_error_m false",
                              dict(usual, track_error_m=False)),
                             ("N0CALL-6", "Stellmark, its own figures", {})):
    app = os.path.join(work, "app-" + callsign); os.mkdir(app)
    with open(os.path.join(app, "config.json"), "w") as f:
        json.dump({"callsign": callsign, "passcode": "13023", "server": "127.0.0.1",
                   "tcp_port": aprs_port, "upload_to_aprs_is": True, "interval_enabled": True,
                   "symbol": ">", "comment": "", "gpsd": {"port": gpsd_port},
                   "smart_beaconing": rule}, f)
    shutil.copy(program, app)
    running.append(subprocess.Popen([os.path.join(app, "stellmark")], cwd=work,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    stations[callsign] = name

reference = None
if shutil.which("direwolf"):
    with open(os.path.join(work, "direwolf.conf"), "w") as f:
        f.write("ADEVICE null null\nCHANNEL 0\nMYCALL N0CALL-8\nAGWPORT 0\nKISSPORT 0\n"
                "GPSD 127.0.0.1 %d\nIGSERVER 127.0.0.1:%d\nIGLOGIN N0CALL-8 13023\n"
                "TBEACON SENDTO=IG DELAY=0:01 SYMBOL=/>\n"
                "SMARTBEACONING 56 1:00 3 10:00 0:15 20 240\n" % (gpsd_port, aprs_port))
    reference = subprocess.Popen(["direwolf", "-c", "direwolf.conf", "-t", "0"], cwd=work,
                                 stdout=open(os.path.join(work, "direwolf.out"), "w"),
                                 stderr=subprocess.STDOUT)
    stations["N0CALL-8"] = "Dire Wolf 1.6"
    # Its tracker beacons go nowhere until it has logged in.
    for _ in range(200):
        if "N0CALL-8" in logins: break
        time.sleep(0.05)
    else:
        sys.exit("Dire Wolf did not log in (%s)" % os.path.join(work, "direwolf.out"))

# The receiver: each second's sentences, in one burst or at a receiver's
# pacing; a second counts from its last sentence (RMC).
feed = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sent_at = []
nmea = open(os.path.join(work, "drive.nmea"), "w")
start = time.monotonic() + 1
print("driving for %d s, %s, %s (NMEA in %s)" % (len(truth), pacing,
      "seed %d" % seed if seed else "the own drive", os.path.join(work, "drive.nmea")), file=sys.stderr)
print("drive: %s, %s" % ("seed %d" % seed if seed else "the own drive", pacing))
for second in range(len(truth)):
    wall = time.time()
    timed = ([(0.0, s) for s in sentences(second, wall)] if pacing == "burst"
             else receiver_sentences(second, wall))
    for offset, sentence in timed:
        time.sleep(max(0, start + second + offset - time.monotonic()))
        feed.sendto(sentence.encode(), ("127.0.0.1", feed_port))
        nmea.write(sentence)
    sent_at.append(time.monotonic())
nmea.close()
time.sleep(3)
for station in running:
    station.send_signal(signal.SIGINT); station.wait(10)
if reference:
    reference.terminate(); reference.wait(10)
gpsd.terminate(); gpsd.wait(10)
server.close()

# Scoring.
pattern = re.compile(r"!(\d\d)(\d\d\.\d\d)([NS]).(\d{3})(\d\d\.\d\d)([EW]).(\d{3}/\d{3})?")

def metres(a, b):
    dy = (a[0] - b[0]) * 111195.0
    dx = (a[1] - b[1]) * 111195.0 * math.cos(math.radians((a[0] + b[0]) / 2))
    return math.hypot(dx, dy)

def second_of(t):  # the drive's second whose sentences went last before t
    s = 0
    while s + 1 < len(sent_at) and sent_at[s + 1] <= t: s += 1
    return s

def encoded(p):
    def field(v):
        a = abs(v); d = int(a); return (d, round((a - d) * 60, 2))
    return field(p[0]), field(p[1])

def to_segment(p, a, b):
    # local flat metres around p
    def xy(q): return ((q[1] - p[1]) * 111195.0 * math.cos(math.radians(p[0])), (q[0] - p[0]) * 111195.0)
    ax, ay = xy(a); bx, by = xy(b)
    dx, dy = bx - ax, by - ay
    L = dx * dx + dy * dy
    u = 0 if L == 0 else max(0, min(1, -(ax * dx + ay * dy) / L))
    return math.hypot(ax + u * dx, ay + u * dy)

def span_error(a, b):
    # How far the drive between seconds a and b strays from the straight line.
    return max((to_segment(truth[t][:2], truth[a][:2], truth[b][:2]) for t in range(a, b + 1)), default=0)

def reports_needed(first, last, limit):
    # Greedy: from each report, the farthest later second whose line stays
    # within |limit|; the number of reports (ends included).
    count, at = 1, first
    while at < last:
        step = at + 1
        while step + 1 <= last and span_error(at, step + 1) <= limit: step += 1
        at = step; count += 1
    return count

def best_track(first, last, reports):
    low, high = 0.0, 2000.0
    for _ in range(14):
        mid = (low + high) / 2
        if reports_needed(first, last, mid) <= reports: high = mid
        else: low = mid
    return high

def score(callsign, name):
    lines = [(at, line) for at, line in arrived
             if line.startswith(callsign + ">") and pattern.search(line)]
    reports = []  # (arrival, lat, lon, has course/speed)
    for at, line in lines:
        m = pattern.search(line)
        la = (int(m.group(1)) + float(m.group(2)) / 60) * (1 if m.group(3) == "N" else -1)
        lo = (int(m.group(4)) + float(m.group(5)) / 60) * (1 if m.group(6) == "E" else -1)
        reports.append((at, la, lo, bool(m.group(7))))

    latency, moving_without = [], 0
    report_seconds = []
    for at, la, lo, motion in reports:
        s = second_of(at)
        report_seconds.append(s)
        # The report's fix: the latest second before it whose encoding it carries.
        for k in range(s, max(-1, s - 5), -1):
            if encoded(truth[k][:2]) == encoded((la, lo)):
                latency.append(at - sent_at[k]); break
        if truth[s][2] > 5 and not motion: moving_without += 1

    errors = []
    for t in range(report_seconds[0] if reports else 0, len(truth)):
        last = [r for r, s in zip(reports, report_seconds) if s <= t]
        if last: errors.append(metres(truth[t][:2], last[-1][1:3]))

    track = [r[1:3] for r in reports]
    off_track = []
    if len(track) >= 2:
        for t in range(report_seconds[0], report_seconds[-1] + 1):
            p = truth[t][:2]
            off_track.append(min(to_segment(p, track[i], track[i + 1]) for i in range(len(track) - 1)))
    off_track.sort()
    worst_track = off_track[-1] if off_track else 0
    best = best_track(report_seconds[0], report_seconds[-1], len(track)) if len(track) >= 2 else None

    print("%s (%s)" % (name, callsign))
    for s, (_, line) in zip(report_seconds, lines):
        print("  second %3d: %s" % (s, line), file=sys.stderr)
    print("packets: %d" % len(reports))
    print("moving reports without course/speed: %d" % moving_without)
    if errors:
        errors.sort()
        print("true position to last report: mean %.0f m, 95th percentile %.0f m" %
              (statistics.mean(errors), errors[int(0.95 * (len(errors) - 1))]))
    if off_track:
        print("drive to the drawn track: worst %.0f m, 95th percentile %.0f m" %
              (worst_track, off_track[int(0.95 * (len(off_track) - 1))]))
    if best:
        print("best track of %d reports over the same seconds: worst %.0f m (ratio %.1f)" %
              (len(track), best, worst_track / best if best > 0 else float("inf")))
    for manoeuvre, first, last, degrees in manoeuvres:
        after = [s for s in report_seconds if s >= first]
        delay = "not reported" if not after else "%+d s after its end" % (after[0] - last)
        print("  %-22s %s" % (manoeuvre, delay))
    if latency:
        latency.sort()
        print("fix to APRS-IS: median %.3f s, worst %.3f s" % (statistics.median(latency), latency[-1]))

for callsign, name in stations.items():
    score(callsign, name)
PY
