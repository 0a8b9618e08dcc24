"""create, replace, test and diff against restool's own runs: round trips
for every format, the files the command writes, its JSON and messages."""

import json
import os

import pytest
import restool

from conftest import SAMPLES, messages_of, run_restool

ENTRIES = [
    ("README.TXT", b"Hello, world.\r\n" * 40),
    ("EMPTY.BIN", b""),
    ("NOISE.BIN", bytes((i * 7919 + (i >> 3)) & 0xFF for i in range(5000))),
    ("ZEROS.BIN", bytes(3000)),
]


@pytest.mark.parametrize("name,store", [("new.res", False), ("new.arc", False), ("new.res", True),
                                        ("new.arc", True)])
def test_create_open_read_round_trip(tmp_path, name, store):
    path = tmp_path / name
    done = restool.create(path, ENTRIES, store=store, jobs=2)
    assert done.status == 0 and [w.path for w in done.written] == [str(path)]
    with restool.open(path) as c:
        assert [(e.name, e.read()) for e in c] == ENTRIES
    # The same bytes as the command writes from files of those names.
    (tmp_path / "files").mkdir()
    files = []
    for entry_name, data in ENTRIES:
        (tmp_path / "files" / entry_name).write_bytes(data)
        files.append(tmp_path / "files" / entry_name)
    status, _, err = run_restool("create", *(["--store"] if store else []), tmp_path / ("cmd-" + name), *files)
    assert status == 0, err
    assert path.read_bytes() == (tmp_path / ("cmd-" + name)).read_bytes()


def test_create_a_volume_index_round_trip(tmp_path):
    restool.create(tmp_path / "vol.cnf", ["ONE.RES", "TWO.RES"])
    assert [name for name, _ in restool.open(tmp_path / "vol.cnf").listed_files] == ["ONE.RES", "TWO.RES"]


def test_create_over_a_file_there_is_file_exists(tmp_path):
    path = tmp_path / "new.res"
    path.write_bytes(b"keep")
    with pytest.raises(FileExistsError) as raised:
        restool.create(path, ENTRIES)
    assert isinstance(raised.value, restool.FileExists)
    _, _, err = run_restool("create", path, SAMPLES / "sample.res")
    assert messages_of(err) == [str(raised.value)]
    assert path.read_bytes() == b"keep"
    assert restool.create(path, ENTRIES, force=True).status == 0


def test_replace_with_bytes_and_files_keeps_the_rest(tmp_path):
    path = tmp_path / "game.res"
    restool.create(path, ENTRIES)
    (tmp_path / "NEW.TXT").write_bytes(b"added")
    done = restool.replace(path, replace={"readme.txt": b"Hallo.\r\n"}, add=[tmp_path / "NEW.TXT"],
                           remove=["ZEROS.BIN"])
    assert done.status == 0
    (written,) = done.written
    assert (written.replaced, written.added, written.removed) == (["README.TXT"], ["NEW.TXT"], ["ZEROS.BIN"])
    with restool.open(path) as c:
        assert [(e.name, e.read()) for e in c] == [("README.TXT", b"Hallo.\r\n"), ENTRIES[1], ENTRIES[2],
                                                   ("NEW.TXT", b"added")]
    with pytest.raises(restool.NotFound):
        restool.replace(path, remove=["MISSING.BIN"])


@pytest.mark.parametrize("jobs", [1, 4])
def test_test_gives_what_restool_test_gives(tmp_path, jobs):
    data = bytearray((SAMPLES / "sample.res").read_bytes())
    data[70] ^= 0xFF
    path = tmp_path / "bad.res"
    path.write_bytes(data)
    status, out, err = run_restool("test", "--json", "-j", str(jobs), path)
    (listed,) = json.loads(out)["containers"]
    result = restool.open(path).test(jobs=jobs)
    assert [(r.entry.name, r.result) for r in result.results] == [(e["name"], e["result"]) for e in listed["entries"]]
    assert result.status == status == 1
    assert [m.text for m in result.messages] == messages_of(err)


def test_test_of_chosen_names(tmp_path):
    result = restool.open(SAMPLES / "sample.res").test(names=["*.txt", "NOPE"])
    assert [r.entry.name for r in result.results] == ["NOTE.TXT"] and result.unmatched == ["NOPE"]
    status, _, err = run_restool("test", "-n", "*.txt", "-n", "NOPE", SAMPLES / "sample.res")
    assert result.status == status and [m.text for m in result.messages] == messages_of(err)


@pytest.mark.parametrize("a,b", [("sample.res", "sample.arc"), ("volume/vol.cnf", "volume/vol.cnf"),
                                 ("volume/vol.cnf", "volume/ONE.RES")])
def test_diff_gives_what_restool_diff_gives(a, b):
    status, out, _ = run_restool("diff", "--json", SAMPLES / a, SAMPLES / b)
    want = json.loads(out)["entries"]
    got = restool.diff(SAMPLES / a, SAMPLES / b)
    rows = [{"change": c.change, "name": c.name, "size_a": c.size_a, "size_b": c.size_b, "file_a": c.file_a,
             "file_b": c.file_b} for c in got]
    assert rows == [{key: row[key] for key in rows[0]} for row in want] if want else rows == []
    assert got.status == status


def test_diff_of_an_unreadable_side_raises(tmp_path):
    with pytest.raises(restool.FileNotFound):
        restool.diff(SAMPLES / "sample.res", tmp_path / "missing.res")
