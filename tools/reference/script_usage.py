"""script_usage.py: the measuring scripts' answer to their command line
(measure.py, memory_parts.py and page_timing.py import it). "--help" or
"-h" in the place of the first argument prints the script's usage (its
docstring) on standard output and ends it with status 0, before it does
anything else; another first argument that starts with "-" is an option
the script does not take, and gets one line on standard error and status
2; too few arguments print the usage on standard error and end it with
status 2. The arguments after LABEL are a command of their own and
are not looked at.

    script_usage.check(__doc__, ARGS, LEAST)
"""
import os
import sys


def check(doc, args, least):
    """Ends the script as above for its arguments `args` (after its own
    options) when they ask for the usage or hold fewer than `least`."""
    if args[:1] in (["--help"], ["-h"]):
        sys.stdout.write(doc)
        sys.exit(0)
    if args[:1] and args[0].startswith("-"):
        name = "tools/reference/" + os.path.basename(sys.argv[0])
        sys.stderr.write("%s: unknown option %s (%s --help tells the usage)\n"
                         % (name, args[0], name))
        sys.exit(2)
    if len(args) < least:
        sys.stderr.write(doc)
        sys.exit(2)


if __name__ == "__main__":
    check(__doc__, sys.argv[1:], 0)
