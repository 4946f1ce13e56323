"""Runs a command on one core and prints its wall time, peak resident
memory and, when it wrote one, the length of its WAVE file.

    measure.py LABEL WAV_OR_DASH COMMAND...
"""
import resource
import subprocess
import sys
import time
import wave

# The shared usage check, imported without leaving compiled files in the
# source tree.
sys.dont_write_bytecode = True
import script_usage  # noqa: E402


def main():
    script_usage.check(__doc__, sys.argv[1:], 3)
    label, wav, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    start = time.monotonic()
    result = subprocess.run(command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    seconds = time.monotonic() - start
    if result.returncode != 0:
        sys.stderr.write(result.stderr.decode(errors="replace"))
        sys.exit("measure: %s failed" % label)
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
    line = "%-28s wall_ms %8.1f peak_rss_mb %6.1f" % (label, seconds * 1000,
                                                     peak_mb)
    if wav != "-":
        with wave.open(wav) as w:
            audio = w.getnframes() / float(w.getframerate())
        line += " audio_s %6.2f times_real_time %6.1f" % (audio,
                                                          audio / seconds)
    print(line)


if __name__ == "__main__":
    main()
