"""Runs the page program tts_page with --timing on one core and prints the
plug-in road's figures: the time from "startService" to "idle" (the voice
loaded from the files cached on disk), the time from "speak" to the first
audio sample handed to the audio device and the program's peak resident
memory. With --faults, also the page faults of the first session: those of
the thread that took the most (the service's worker thread, which runs the
session) and those of all threads together, read from /proc 150 ms after
the first "idle" and again when "end:1" arrives. The script is to wait
300 ms after "idle" before its "speak" (the worker makes its heap ready as
it starts, which can still be under way when "idle" arrives, and the
session is not to begin before the first reading) and 300 ms after "end:1"
(so that the threads are still there for the second).

    page_timing.py [--faults] LABEL COMMAND...
"""
import os
import resource
import subprocess
import sys
import time

# The shared usage check, imported without leaving compiled files in the
# source tree.
sys.dont_write_bytecode = True
import script_usage  # noqa: E402


def thread_faults(pid):
    """Minor and major page faults of each thread of `pid`, by thread id."""
    faults = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return faults
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                stat = f.read()
        except OSError:
            continue
        # The fields after the command name (in parentheses, which may hold
        # blanks): state is field 3, minflt field 10, majflt field 12.
        fields = stat[stat.rindex(")") + 2:].split()
        faults[tid] = int(fields[7]) + int(fields[9])
    return faults


def main():
    args = sys.argv[1:]
    faults = args[:1] == ["--faults"]
    if faults:
        args = args[1:]
    script_usage.check(__doc__, args, 2)
    label, command = args[0], args[1:]
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    log = []
    events = []
    at_speak = at_end = None
    for raw in process.stderr:
        line = raw.decode(errors="replace").rstrip("\n")
        log.append(line)
        if not line.startswith("timing: "):
            continue
        ms, event = line[len("timing: "):].split(" ", 1)
        events.append((float(ms), event))
        if faults and event == "received idle" and at_speak is None:
            time.sleep(0.15)
            at_speak = thread_faults(process.pid)
        elif event == "received end:1" and at_speak is not None and \
                at_end is None:
            at_end = thread_faults(process.pid)
    if process.wait() != 0:
        sys.stderr.write("\n".join(log) + "\n")
        sys.exit("page_timing: %s failed" % label)

    def first(event, after=0.0):
        for ms, name in events:
            if name == event and ms >= after:
                return ms
        sys.exit("page_timing: %s: no \"%s\"" % (label, event))

    start = first("sent startService")
    idle = first("received idle", start)
    speak = first("sent speak", idle)
    audio = first("first audio sample", speak)
    first("received end:1", speak)
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
    line = ("%-34s start_to_idle_ms %7.1f speak_to_first_sample_ms %7.1f "
            "peak_rss_mb %6.1f" % (label, idle - start, audio - speak,
                                   peak_mb))
    if faults:
        if at_speak is None or at_end is None:
            sys.exit("page_timing: %s: no \"idle\" or \"end:1\" to count "
                     "the faults between" % label)
        session = {tid: at_end[tid] - at_speak.get(tid, 0) for tid in at_end}
        line += " session_faults_thread %d all %d" % (
            max(session.values(), default=0), sum(session.values()))
    print(line)


if __name__ == "__main__":
    main()
