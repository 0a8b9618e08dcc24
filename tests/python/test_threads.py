"""Threads reading the entries of one container at once (the GIL is let go
while an entry decodes): every thread gets every entry's own bytes."""

import threading

import pytest
import restool

from conftest import build_container


def entry_data(i):
    words = b" ".join(b"word%d" % ((i * 31 + k) % 97) for k in range(400 + 37 * i))
    return words + bytes([i]) * (i * 50)


@pytest.mark.parametrize("output", ["many.res", "many.arc"])
def test_threads_read_one_container_at_once(tmp_path, output):
    files = {f"E{i:02}.BIN": entry_data(i) for i in range(40)}
    c = restool.open(build_container(tmp_path, output, files))
    assert {e.method for e in c} == {"packed" if output.endswith(".res") else "lzss"}
    entries = list(c)
    threads_count = 8
    start = threading.Barrier(threads_count)
    results = [None] * threads_count

    def read_all(turn):
        start.wait()
        order = entries[turn * 5:] + entries[:turn * 5]
        results[turn] = {entry.name: entry.read() for _ in range(3) for entry in order}

    threads = [threading.Thread(target=read_all, args=(turn,)) for turn in range(threads_count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(result == files for result in results)

