"""The container API against restool's own account of the same files: the
samples, and containers the built restool writes in the test."""

import io
import os

import pytest
import restool

from conftest import SAMPLES, build_container, listing, run_restool

SAMPLE_FILES = ["sample.res", "sample.arc", "volume/ONE.RES", "volume/TWO.RES"]


@pytest.mark.parametrize("sample", SAMPLE_FILES)
def test_entries_are_those_restool_lists(sample):
    path = SAMPLES / sample
    (listed,) = listing(path)
    with restool.open(path) as c:
        assert c.format == listed["format"]
        assert len(c) == len(listed["entries"])
        assert c.names() == [row["name"] for row in listed["entries"]]
        rows = [
            {"name": e.name, "size": e.size, "stored_size": e.stored_size, "method": e.method, "offset": e.offset}
            for e in c
        ]
        assert rows == listed["entries"]
        assert c.file_size == path.stat().st_size
        for index, entry in enumerate(c):
            assert entry.index == index
            assert entry.container is c
            assert entry.name_bytes == entry.name.encode()


@pytest.mark.parametrize("sample", SAMPLE_FILES)
def test_read_gives_the_bytes_restool_cat_writes(sample):
    path = SAMPLES / sample
    with restool.open(path) as c:
        for entry in c:
            status, out, err = run_restool("cat", path, entry.name)
            assert status == 0, err
            data = entry.read()
            assert type(data) is bytes
            assert data == out
            assert len(data) == entry.size
            assert entry.check() == "ok"


def test_volume_index_lists_its_files():
    (listed, *_) = listing(SAMPLES / "volume" / "vol.cnf")
    with restool.open(SAMPLES / "volume" / "vol.cnf") as c:
        assert c.format == "vol"
        assert len(c) == 0 and list(c) == []
        assert c.listed_files == [(row["name"], row["offset"]) for row in listed["entries"]]
        index = listed["index"]
        assert c.volume_index == {
            "packed": index["method"] == "packed",
            "stored_size": index["stored_size"],
            "size": index["size"],
            "entry_size": index["entry_size"],
        }


FILES = {
    "README.TXT": b"Hello, world.\r\n" * 40,
    "EMPTY.BIN": b"",
    "NOISE.BIN": bytes((i * 7919 + (i >> 3)) & 0xFF for i in range(5000)),
    "ZEROS.BIN": bytes(3000),
    "Mixed.Txt": b"letter case kept",
}


@pytest.mark.parametrize("output,options", [("new.res", []), ("new.arc", []), ("stored.res", ["--store"]),
                                            ("stored.arc", ["--store"])])
def test_containers_restool_writes_read_back(tmp_path, output, options):
    path = build_container(tmp_path, output, FILES, *options)
    with restool.open(path) as c:
        assert c.names() == list(FILES)
        for name, data in FILES.items():
            assert c[name].read() == data
        methods = {e.method for e in c}
        assert methods == {"stored"} if options else methods - {"stored"}


@pytest.mark.parametrize("asked", ["readme.txt", "README.TXT", "ReadMe.Txt", b"readme.TXT", "mixed.txt"])
def test_lookup_in_any_letter_case(tmp_path, asked):
    c = restool.open(build_container(tmp_path, "new.res", FILES))
    want = asked.decode() if isinstance(asked, bytes) else asked
    assert c[asked].name.lower() == want.lower()
    assert asked in c
    assert c.get(asked) is not None


def test_exact_name_wins_over_one_in_another_case(tmp_path):
    # restool create refuses two names alike but for letter case: one renamed in the table.
    data = build_container(tmp_path, "new.arc", {"a.txt": b"small", "B.TXT": b"CAPITAL"}).read_bytes()
    assert data.count(b"B.TXT") == 1
    c = restool.open(data.replace(b"B.TXT", b"A.TXT"))
    assert c["A.TXT"].read() == b"CAPITAL"
    assert c["a.txt"].read() == b"small"
    assert c["A.txt"].read() == b"small"  # the first in table order


def test_names_that_are_not_utf8_keep_their_bytes(tmp_path):
    raw = b"caf\xe9.TXT"
    c = restool.open(build_container(tmp_path, "new.res", {raw: b"x"}))
    (entry,) = c
    assert entry.name_bytes == raw
    assert entry.name == os.fsdecode(raw)
    assert c[raw].index == 0 and c[entry.name].index == 0 and c[b"CAF\xe9.txt"].index == 0


@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview, io.BytesIO], ids=lambda w: w.__name__)
def test_a_container_in_memory_is_the_one_on_disk(wrap):
    data = (SAMPLES / "sample.arc").read_bytes()
    on_disk = restool.open(SAMPLES / "sample.arc")
    in_memory = restool.open(wrap(data), name="game.arc")
    assert in_memory.in_memory and not on_disk.in_memory
    assert in_memory.path == "game.arc"
    assert [(e.name, e.read()) for e in in_memory] == [(e.name, e.read()) for e in on_disk]


def test_format_given_or_refused():
    assert restool.open(SAMPLES / "sample.res", format="res").format == "res"
    with pytest.raises(restool.DamagedContainer):
        restool.open(SAMPLES / "sample.res", format="arc")
    with pytest.raises(ValueError):
        restool.open(SAMPLES / "sample.res", format="zip")


def test_a_closed_container_refuses_work_and_its_entries_keep_their_facts():
    with restool.open(SAMPLES / "sample.res") as c:
        entry = c["NOTE.TXT"]
    assert c.closed
    assert (entry.name, entry.size) == ("NOTE.TXT", 67)
    for use in (lambda: len(c), lambda: c["NOTE.TXT"], c.names, entry.read):
        with pytest.raises(ValueError, match="closed"):
            use()


def test_names_of_the_wrong_type_are_refused():
    c = restool.open(SAMPLES / "sample.res")
    with pytest.raises(TypeError):
        c[0]


def test_a_volume_set_opens_each_listed_file_as_restool_finds_it(tmp_path):
    (index, *listed) = listing(SAMPLES / "volume" / "vol.cnf")
    s = restool.open_set(SAMPLES / "volume" / "vol.cnf")
    assert s.index.format == "vol" and len(s) == len(listed) == 2
    for file, want in zip(s, listed):
        assert file.error is None and file.container.path == want["file"]
        assert [e.name for e in file.container] == [row["name"] for row in want["entries"]]
    # Found in another letter case; a file not there is its error, not the set's.
    (tmp_path / "vol.cnf").write_bytes((SAMPLES / "volume" / "vol.cnf").read_bytes())
    (tmp_path / "one.res").write_bytes((SAMPLES / "volume" / "ONE.RES").read_bytes())
    one, two = restool.open_set(tmp_path / "vol.cnf")
    assert one.container.path == str(tmp_path / "one.res") and one.listed_name == "ONE.RES"
    assert two.container is None and isinstance(two.error, restool.FileNotFound)
    with pytest.raises(restool.FileNotFound):
        restool.open_set(tmp_path / "missing.cnf")
