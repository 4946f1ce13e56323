"""Runs the page program tts_page with --timing on one core and prints the
plug-in road's figures: the time from "startService" to "idle" (the voice
loaded from the files cached on disk), the time from "speak" to the first
audio sample handed to the audio device, and the program's peak resident
memory.

    page_timing.py LABEL COMMAND...
"""
import resource
import subprocess
import sys


def main():
    label, command = sys.argv[1], sys.argv[2:]
    result = subprocess.run(command, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    log = result.stderr.decode(errors="replace")
    if result.returncode != 0:
        sys.stderr.write(log)
        sys.exit("page_timing: %s failed" % label)
    events = []
    for line in log.splitlines():
        if line.startswith("timing: "):
            ms, event = line[len("timing: "):].split(" ", 1)
            events.append((float(ms), event))

    def first(event, after=0.0):
        for ms, name in events:
            if name == event and ms >= after:
                return ms
        sys.exit("page_timing: %s: no \"%s\"" % (label, event))

    start = first("sent startService")
    idle = first("received idle", start)
    speak = first("sent speak", idle)
    audio = first("first audio sample", speak)
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
    print("%-28s start_to_idle_ms %7.1f speak_to_first_sample_ms %7.1f "
          "peak_rss_mb %6.1f" % (label, idle - start, audio - speak, peak_mb))


if __name__ == "__main__":
    main()
