"""Hostile containers (the fuzz corpus of the container readers) raise
restool.Error and never crash the interpreter; what opens agrees with restool."""

import pytest
import restool

from conftest import CORPUS, run_restool

HOSTILE = sorted(p for kind in ("resource_file", "archive") for p in (CORPUS / kind).iterdir())


def read_everything(source, format):
    """('opened', [(condition, bytes or exception kind)]) or ('refused', kind)."""
    try:
        c = restool.open(source, format=format)
    except restool.Error as error:
        return "refused", error.kind
    outcomes = []
    for entry in c:
        condition = entry.check()
        try:
            data = entry.read()
        except restool.DamagedContainer:
            assert condition != "ok"
            outcomes.append((condition, "damaged"))
        else:
            assert condition == "ok" and len(data) == entry.size
            outcomes.append((condition, data))
    return "opened", outcomes


def test_the_corpus_is_there():
    assert len(HOSTILE) > 100


@pytest.mark.parametrize("format", [None, "res", "arc", "vol"])
def test_every_hostile_container_raises_or_reads(format):
    for path in HOSTILE:
        by_path = read_everything(path, format)
        assert by_path == read_everything(path.read_bytes(), format), path


def test_what_opens_is_what_restool_can_list():
    for path in HOSTILE[::12]:
        status, _, _ = run_restool("list", path)
        opened, _ = read_everything(path, None)
        assert (opened == "opened") == (status != 2), path
