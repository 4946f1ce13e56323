"""Runs a program and prints what its resident memory is made of when it
is largest: the sample of /proc/PID/smaps (taken every few milliseconds)
with the most resident pages, split into the program's own pages, the
shared libraries, the mapped files under DATA_DIR (the voice files) and
the heap (anonymous memory and the heap proper), with anything else as
"other".

    memory_parts.py LABEL DATA_DIR COMMAND...
"""
import os
import subprocess
import sys
import time

# The shared usage check, imported without leaving compiled files in the
# source tree.
sys.dont_write_bytecode = True
import script_usage  # noqa: E402


def parts(pid, program, data_dir):
    """Resident kB of each part of the process, or None once it is gone."""
    totals = {"program": 0, "libraries": 0, "voice_files": 0, "heap": 0,
              "other": 0}
    try:
        with open("/proc/%d/smaps" % pid) as f:
            lines = f.readlines()
    except OSError:
        return None
    part = "other"
    for line in lines:
        fields = line.split()
        if not fields:
            continue
        if not fields[0].endswith(":"):
            # A mapping's first line: address range, permissions, offset,
            # device, inode and the path (none for anonymous memory).
            path = fields[5] if len(fields) > 5 else ""
            if path == "":
                part = "heap"
            elif path == "[heap]":
                part = "heap"
            elif os.path.realpath(path) == program:
                part = "program"
            elif ".so" in os.path.basename(path):
                part = "libraries"
            elif os.path.realpath(path).startswith(data_dir):
                part = "voice_files"
            else:
                part = "other"
        elif fields[0] == "Rss:":
            totals[part] += int(fields[1])
    return totals


def main():
    script_usage.check(__doc__, sys.argv[1:], 3)
    label, data_dir, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    data_dir = os.path.realpath(data_dir) + os.sep
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    # The program that runs once taskset (or another wrapper) has exec'd it.
    program = None
    best = None
    while process.poll() is None:
        try:
            program = os.path.realpath("/proc/%d/exe" % process.pid)
        except OSError:
            break
        sample = parts(process.pid, program, data_dir)
        if sample is not None and (best is None or
                                   sum(sample.values()) > sum(best.values())):
            best = sample
        time.sleep(0.003)
    if process.wait() != 0 or best is None:
        sys.exit("memory_parts: %s failed" % label)
    print("%-28s sampled_peak_mb %.1f " % (label, sum(best.values()) / 1024.0) +
          " ".join("%s_mb %.1f" % (name, kb / 1024.0)
                   for name, kb in best.items()))


if __name__ == "__main__":
    main()
