#!/usr/bin/env python3
"""The harbour's memory and other clients' latency under two attacks, on loopback.

    tools/harbour_attacks.py build/edge/rowcraft-harbour [--seconds 10]

Starts a harbour of its own on a fresh SQLite file with a full sea (10,000 souls), then for each
attack a fresh one: 64 connections sending chunk-size lines that never end (and trailers that
never end), and 64 connections from each of two addresses pipelining 50 whole-sea fetches each
and never reading. Meanwhile one other client fetches the whole sea and asks for health, one
request after another. Prints the harbour's idle and peak RSS (VmHWM) and the other client's
latencies. Everything is bounded: --seconds per attack, a fixed number of sockets.
"""
import argparse
import http.client
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

WHOLE_SEA = "/v1/souls?from=0&to=1e12"


def start(exe, folder):
    log = open(os.path.join(folder, "harbour.log"), "w+")
    proc = subprocess.Popen(
        [exe, "--listen", "127.0.0.1:0", "--database", "sqlite:" + os.path.join(folder, "souls.db"),
         "--player-souls-per-minute", "1000000", "--address-souls-per-minute", "1000000",
         "--max-connections-per-address", "1000"],
        stdout=subprocess.DEVNULL, stderr=log)
    for _ in range(2000):
        log.seek(0)
        found = re.search(r"listening on 127\.0\.0\.1:(\d+)", log.read())
        if found:
            return proc, int(found.group(1))
        time.sleep(0.01)
    proc.kill()
    sys.exit("the harbour did not start")


def kb(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def fill(port):
    client = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
    for post in range(100):
        souls = []
        for i in range(100):
            x = 256.0 * (post * 100 + i) + 1
            souls.append({"x": x, "y": 400, "type": 0, "value": x / 8000 + 1})
        body = json.dumps({"player": "%032x" % (1000 + post), "souls": souls})
        client.request("POST", "/v1/souls", body, {"Content-Type": "application/json"})
        answer = client.getresponse()
        answer.read()
        assert answer.status == 200, answer.status


def connect(port, source="127.0.0.1"):
    sock = socket.socket()
    sock.bind((source, 0))
    sock.connect(("127.0.0.1", port))
    return sock


def other_client(port, until, latencies, statuses):
    client = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
    n = 0
    while time.monotonic() < until:
        path = WHOLE_SEA if n % 2 == 0 else "/v1/health"
        n += 1
        began = time.monotonic()
        try:
            client.request("GET", path)
            answer = client.getresponse()
            answer.read()
            statuses[answer.status] = statuses.get(answer.status, 0) + 1
        except OSError:
            statuses["none"] = statuses.get("none", 0) + 1
            client = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
        latencies.append((time.monotonic() - began) * 1000)


def endless_chunks(port, until, trailers):
    head = (b"POST /v1/souls HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" +
            (b"1\r\na\r\n0\r\n" if trailers else b"1;"))
    block = (b"X-Pad: " + b"a" * 1000 + b"\r\n") * 64 if trailers else b"a" * 65536
    while time.monotonic() < until:
        try:
            sock = connect(port)
            sock.settimeout(1)
            sock.sendall(head)
            while time.monotonic() < until:
                sock.sendall(block)
        except OSError:
            pass  # refused and closed: again
        finally:
            sock.close()


def slow_readers(port, until, sources):
    socks = []
    asks = ("GET %s HTTP/1.1\r\nHost: h\r\n\r\n" % WHOLE_SEA).encode() * 50
    for source in sources:
        for _ in range(64):
            sock = connect(port, source)
            sock.setblocking(False)
            try:
                sock.send(asks)
            except OSError:
                pass
            socks.append(sock)
    while time.monotonic() < until:
        time.sleep(0.1)
    for sock in socks:
        sock.close()


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))] if ordered else float("nan")


def run(exe, seconds, name, attack):
    with tempfile.TemporaryDirectory() as folder:
        proc, port = start(exe, folder)
        try:
            fill(port)
            idle = kb(proc.pid, "VmRSS")
            quiet, quiet_statuses = [], {}
            other_client(port, time.monotonic() + 2, quiet, quiet_statuses)
            quiet_peak = kb(proc.pid, "VmHWM")
            with open(f"/proc/{proc.pid}/clear_refs", "w") as clear:
                clear.write("5")  # the peak from here on is the attack's
            until = time.monotonic() + seconds
            threads = attack(port, until)
            latencies, statuses = [], {}
            other_client(port, until, latencies, statuses)
            for thread in threads:
                thread.join()
            peak = kb(proc.pid, "VmHWM")
            print(f"{name}: harbour RSS idle {idle / 1024:.1f} MB, peak with the other client "
                  f"alone {quiet_peak / 1024:.1f} MB, during the attack {peak / 1024:.1f} MB; "
                  f"other client alone p50 {percentile(quiet, 50):.1f} ms p99 "
                  f"{percentile(quiet, 99):.1f} ms; during the attack {len(latencies)} requests "
                  f"p50 {percentile(latencies, 50):.1f} ms p99 {percentile(latencies, 99):.1f} ms "
                  f"max {max(latencies):.1f} ms, statuses {statuses}")
        finally:
            proc.terminate()
            proc.wait(timeout=20)


def threads_of(target, count, *args):
    threads = [threading.Thread(target=target, args=args) for _ in range(count)]
    for thread in threads:
        thread.start()
    return threads


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("harbour")
    parser.add_argument("--seconds", type=float, default=10)
    options = parser.parse_args()
    run(options.harbour, options.seconds, "endless chunk lines (64 connections)",
        lambda port, until: threads_of(endless_chunks, 64, port, until, False))
    run(options.harbour, options.seconds, "endless trailers (64 connections)",
        lambda port, until: threads_of(endless_chunks, 64, port, until, True))
    run(options.harbour, options.seconds,
        "slow readers (2 addresses x 64 connections x 50 whole-sea fetches)",
        lambda port, until: threads_of(slow_readers, 1, port, until, ["127.0.2.1", "127.0.2.2"]))


if __name__ == "__main__":
    main()
