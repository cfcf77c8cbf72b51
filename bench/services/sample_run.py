#!/usr/bin/env python3
"""Runs one command and prints one line of what it cost:

    sample_run.py OUT COMMAND...
        appends "WALL CPU PEAK_MIB PEAK_THREADS" to the file OUT: wall seconds,
        CPU seconds (user + system, the command and everything it waited
        for), the largest resident memory of any of its processes (wait4's
        rusage), and the most threads any one of its processes had at once
        (their /proc status, looked at every 2 ms while it runs: the command
        and the processes it started). Exits with the command's status; its
        output goes where this script's goes.
"""
import os
import resource
import subprocess
import sys
import time


def threads_of(pid):
    try:
        with open(f'/proc/{pid}/status') as status:
            for line in status:
                if line.startswith('Threads:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_of(pid):
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        try:
            with open(f'/proc/{p}/task/{p}/children') as children:
                todo.extend(int(c) for c in children.read().split())
        except OSError:
            pass
    return pids


def main():
    out, command = sys.argv[1], sys.argv[2:]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    child = subprocess.Popen(command)
    peak_threads = 0
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid != 0:
            break
        for p in tree_of(child.pid):
            peak_threads = max(peak_threads, threads_of(p))
        time.sleep(0.002)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    peak_mib = max(usage.ru_maxrss, after.ru_maxrss) / 1024
    with open(out, 'a') as f:
        f.write(f'{wall:.3f} {cpu:.3f} {peak_mib:.1f} {peak_threads}\n')
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == '__main__':
    main()
