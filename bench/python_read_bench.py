#!/usr/bin/python3
"""Reading a large container from Python against the restool program.

    /usr/bin/python3 bench/python_read_bench.py [BUILD_DIR] [WORK_DIR]

BUILD_DIR (default build/default) holds the module (python/), restool and
build_containers; WORK_DIR (default BUILD_DIR/python-bench) gets the
benchmark corpus (bench/make_corpus.sh) and the 128 MiB containers made
from it (bench.res: packed entries of 4 MiB, bench.arc: the same LZSS-
compressed), once. Prints, per container, the best of five runs of:
`restool test -j 1`, every entry read through entry.read() on one thread,
the same reads shared by four threads, `restool test -j 4` and
c.test(jobs=4); then the time to import the
module in a fresh interpreter (best of twenty, less that of an
interpreter that imports nothing).
"""

import os
import pathlib
import subprocess
import sys
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "default").resolve()
WORK = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else BUILD / "python-bench").resolve()
sys.path.insert(0, str(BUILD / "python"))

import restool  # noqa: E402

RESTOOL = BUILD / "restool" / "restool"
RUNS = 5


def best(work, runs=RUNS):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def containers():
    WORK.mkdir(parents=True, exist_ok=True)
    if not (WORK / "bench.res").exists():
        subprocess.run(["bash", ROOT / "bench" / "make_corpus.sh", WORK / "corpus", "128"], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run([BUILD / "bench" / "build_containers", WORK / "corpus", WORK, "128"], check=True)
    return [WORK / "bench.res", WORK / "bench.arc"]


def restool_test(path, jobs=1):
    subprocess.run([RESTOOL, "test", "-q", "-j", str(jobs), "--no-progress", path], check=True)


def read_all(entries):
    for entry in entries:
        entry.read()


def read_on_threads(entries, count):
    threads = [threading.Thread(target=read_all, args=(entries[i::count],)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def import_time():
    python = sys.executable
    env = dict(os.environ, PYTHONPATH=str(BUILD / "python"))
    bare = best(lambda: subprocess.run([python, "-c", "pass"], check=True, env=env), 20)
    full = best(lambda: subprocess.run([python, "-c", "import restool"], check=True, env=env), 20)
    return full - bare


def main():
    print(f"python {sys.version.split()[0]} ({sys.executable}), restool module from {restool.__file__}")
    for path in containers():
        with restool.open(path) as c:
            entries = list(c)
            mib = sum(e.size for e in entries) / (1 << 20)
            command = best(lambda: restool_test(path))
            one = best(lambda: read_all(entries))
            four = best(lambda: read_on_threads(entries, 4))
            command4 = best(lambda: restool_test(path, 4))
            test4 = best(lambda: c.test(jobs=4))
        print(f"{path.name}: {len(entries)} entries, {mib:.0f} MiB decoded")
        print(f"  restool test -j 1        {command * 1000:8.1f} ms")
        print(f"  entry.read(), 1 thread   {one * 1000:8.1f} ms  ({one / command:.3f} x restool test -j 1)")
        print(f"  entry.read(), 4 threads  {four * 1000:8.1f} ms  ({one / four:.2f} x faster than 1 thread)")
        print(f"  restool test -j 4        {command4 * 1000:8.1f} ms")
        print(f"  c.test(jobs=4)           {test4 * 1000:8.1f} ms  ({test4 / command4:.3f} x restool test -j 4)")
    print(f"import restool: {import_time() * 1000:.1f} ms (beyond the interpreter's own start)")


if __name__ == "__main__":
    main()
