"""One command run and measured, for the benchmarks that compare whole programs."""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# GNU time starts the command from a process of its own, a megabyte or so.
# Started straight from this one, the command's peak memory would count
# this process's own peak, which grows with what a benchmark holds (decoded
# frames): Linux carries it over to the child through fork and exec.
GNU_TIME = "/usr/bin/time"


def run_measured(command):
    """Wall time in seconds and peak resident memory in MiB of one command,
    on its own."""
    if not os.access(GNU_TIME, os.X_OK):
        subprocess.run([os.path.join(HERE, "..", "scripts", "install-deps.sh"), "time"],
                       check=True)
    with tempfile.NamedTemporaryFile(mode="r", suffix=".rss") as report:
        start = time.perf_counter()
        process = subprocess.run([GNU_TIME, "--format", "%M", "--output", report.name] + command,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        lines = report.read().split()
    stderr = process.stderr.decode(errors="replace")
    if process.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), stderr[-2000:]))
    # Peak resident set size in KiB.
    return elapsed, int(lines[-1]) / 1024
