"""Every problem the module meets reaches the script as the exception of its
kind, in the one hierarchy under restool.Error, with restool's message."""

import errno
import os
import subprocess
import sys
import textwrap

import pytest
import restool

from conftest import SAMPLES, build_container, messages_of, run_restool


def damaged_sample(tmp_path):
    """sample.res with a byte of ABC.BIN's packed block changed: a checksum error."""
    data = bytearray((SAMPLES / "sample.res").read_bytes())
    data[70] ^= 0xFF
    path = tmp_path / "bad.res"
    path.write_bytes(data)
    return path


def test_hierarchy():
    table = [
        (restool.DamagedContainer, (), "damaged"),
        (restool.EntryNotFound, (restool.NotFound, KeyError), "not found"),
        (restool.FileNotFound, (restool.NotFound, FileNotFoundError), "not found"),
        (restool.FileExists, (FileExistsError,), "exists"),
        (restool.SystemFailure, (OSError,), "system"),
        (restool.OutOfMemory, (MemoryError,), "out of memory"),
        (restool.Cancelled, (), "cancelled"),
        (restool.InvalidRequest, (ValueError,), "invalid"),
    ]
    for cls, builtins, kind in table:
        assert issubclass(cls, restool.Error) and cls.kind == kind
        for builtin in builtins:
            assert issubclass(cls, builtin), (cls, builtin)
    import restool._restool as core
    assert {kind for _, _, kind in table} == set(core.problem_kind_names())


# (what is opened, exception, errno, restool command that says the same)
OPEN_CASES = [
    ("missing.res", restool.FileNotFound, errno.ENOENT),
    (".", restool.SystemFailure, errno.EISDIR),
    ("garbage.res", restool.DamagedContainer, None),
    ("empty.res", restool.DamagedContainer, None),
]


@pytest.mark.parametrize("name,cls,number", OPEN_CASES)
def test_open_raises_with_the_message_restool_prints(tmp_path, name, cls, number):
    (tmp_path / "garbage.res").write_bytes(b"\x10\x00\x1e\x00 not a table at all")
    (tmp_path / "empty.res").write_bytes(b"")
    path = os.path.join(tmp_path, name) if name != "." else str(tmp_path)
    with pytest.raises(cls) as raised:
        restool.open(path)
    error = raised.value
    _, _, err = run_restool("list", path)
    assert messages_of(err)[0] == str(error)
    assert error.file == path
    if number is not None:
        assert error.errno == number and error.filename == path
        assert error.strerror == os.strerror(number)


def test_a_damaged_entry_raises_with_the_message_restool_test_prints(tmp_path):
    path = damaged_sample(tmp_path)
    c = restool.open(path)
    assert c["NOTE.TXT"].read()  # the other entry reads
    with pytest.raises(restool.DamagedContainer) as raised:
        c["ABC.BIN"].read()
    _, _, err = run_restool("test", path)
    assert messages_of(err) == [str(raised.value)]
    assert c["ABC.BIN"].check() == "checksum_error"


def test_an_entry_not_there_is_a_key_error():
    c = restool.open(SAMPLES / "sample.res")
    with pytest.raises(KeyError) as raised:
        c["MISSING.BIN"]
    assert isinstance(raised.value, restool.EntryNotFound)
    assert str(raised.value) == f"{SAMPLES / 'sample.res'}: no entry matches 'MISSING.BIN'"
    assert c.get("MISSING.BIN") is None and "MISSING.BIN" not in c


def test_cancelled_by_progress(tmp_path):
    c = restool.open(build_container(tmp_path, "new.res", {f"F{i}.TXT": b"text" * i for i in range(5)}))
    with pytest.raises(restool.Cancelled):
        c.extract(tmp_path / "out", progress=lambda step: False)


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer reserves more address space than the cap leaves")
def test_out_of_memory_is_a_memory_error(tmp_path):
    path = build_container(tmp_path, "big.res", {"BIG.BIN": bytes(64 << 20)}, "--store")
    # In a process of its own: its address space is capped once the file is
    # mapped, so that decoding the entry cannot have its 64 MiB.
    script = textwrap.dedent(
        f"""
        import resource, restool
        c = restool.open({str(path)!r})
        entry = c["BIG.BIN"]
        with open("/proc/self/status") as status:
            size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
        resource.setrlimit(resource.RLIMIT_AS, (size + (16 << 20), resource.RLIM_INFINITY))
        try:
            entry.read()
        except MemoryError as error:
            print(type(error).__name__, isinstance(error, restool.Error), error)
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"OutOfMemory True {path}: out of memory\n"
