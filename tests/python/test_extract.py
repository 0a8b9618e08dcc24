"""Container.extract against `restool extract` on the same input: the same
files, status and messages, the same refusals (links, files there)."""

import os
import signal

import pytest
import restool

from conftest import SAMPLES, build_container, messages_of, run_restool, tree


def both_ways(tmp_path, container, prepare=lambda out: None, arguments=(), **options):
    """The module's extraction into one folder and the command's into another,
    each prepared alike: (outcome, files, command's status, files, messages)."""
    mine, theirs = tmp_path / "mine", tmp_path / "theirs"
    for out in (mine, theirs):
        out.mkdir()
        prepare(out)
    outcome = restool.open(container).extract(mine / "out", **options)
    status, _, err = run_restool("extract", "-q", "-d", theirs / "out", *arguments, container)
    mine_messages = [m.text.replace(str(mine), "DIR") for m in outcome.messages]
    theirs_messages = [m.replace(str(theirs), "DIR") for m in messages_of(err)]
    assert mine_messages == theirs_messages
    assert outcome.status == status
    assert tree(mine) == tree(theirs)
    return outcome, tree(mine)


@pytest.mark.parametrize("sample", ["sample.res", "sample.arc", "volume/vol.cnf"])
def test_samples_extract_as_the_command_does(tmp_path, sample):
    outcome, files = both_ways(tmp_path, SAMPLES / sample)
    assert outcome.status == 0 and outcome.messages == []
    assert len(outcome.written) == len([f for f in files.values() if isinstance(f, bytes)]) > 0
    for written in outcome.written:
        assert os.path.isfile(written.path) and written.condition == "ok"


def test_chosen_names_and_the_ones_that_match_nothing(tmp_path):
    outcome, files = both_ways(tmp_path, SAMPLES / "sample.res", arguments=["-n", "*.txt", "-n", "NOPE"],
                               names=["*.txt", b"NOPE"])
    assert [w.name for w in outcome.written] == ["NOTE.TXT"]
    assert outcome.unmatched == ["NOPE"] and outcome.status == 1


def test_a_planted_link_is_not_followed(tmp_path):
    victim = tmp_path / "victim.txt"
    victim.write_bytes(b"must stay")

    def plant(out):
        (out / "out").mkdir()
        os.symlink(victim, out / "out" / "NOTE.TXT")

    outcome, files = both_ways(tmp_path, SAMPLES / "sample.res", plant)
    assert victim.read_bytes() == b"must stay"
    assert files[os.path.join("out", "NOTE.TXT")] == ("link", str(victim))
    assert outcome.status == 1 and [e.name for e in outcome.not_written] == ["NOTE.TXT"]


def test_a_file_there_is_replaced_only_with_force(tmp_path):
    def plant(out):
        (out / "out").mkdir()
        (out / "out" / "NOTE.TXT").write_bytes(b"old")

    outcome, files = both_ways(tmp_path, SAMPLES / "sample.res", plant)
    assert outcome.status == 1 and files[os.path.join("out", "NOTE.TXT")] == b"old"
    (tmp_path / "forced").mkdir()
    forced, files = both_ways(tmp_path / "forced", SAMPLES / "sample.res", plant, arguments=["--force"], force=True)
    assert forced.status == 0 and files[os.path.join("out", "NOTE.TXT")] == restool.open(
        SAMPLES / "sample.res")["NOTE.TXT"].read()


def test_progress_steps_and_a_cancel_keep_the_files_in_place(tmp_path):
    files = {f"F{i}.TXT": b"entry %d " % i * 50 for i in range(6)}
    c = restool.open(build_container(tmp_path, "new.res", files))
    steps = []
    c.extract(tmp_path / "all", progress=lambda step: steps.append((step.done, step.total, step.finished)))
    # The library hands on the first step, then steps at most every so often, and the last.
    assert steps[0] == (1, 6, False) and steps[-1] == (6, 6, True)

    with pytest.raises(restool.Cancelled) as raised:
        c.extract(tmp_path / "some", progress=lambda step: False)
    assert str(raised.value) == f"{c.path}: cancelled"
    assert os.listdir(tmp_path / "some") == ["F0.TXT"]  # and no temporary file


def test_an_exception_in_progress_reaches_the_caller(tmp_path):
    class Stop(Exception):
        pass

    def fail(step):
        raise Stop()

    with pytest.raises(Stop):
        restool.open(SAMPLES / "sample.res").extract(tmp_path / "out", progress=fail)


def test_ctrl_c_after_an_extraction_is_still_a_keyboard_interrupt(tmp_path):
    restool.open(SAMPLES / "sample.res").extract(tmp_path / "out")
    with pytest.raises(KeyboardInterrupt):
        os.kill(os.getpid(), signal.SIGINT)
        signal.sigtimedwait([], 0)  # a point where the pending handler runs


def test_in_memory_containers_are_not_extracted():
    c = restool.open((SAMPLES / "sample.res").read_bytes())
    with pytest.raises(ValueError, match="path"):
        c.extract("out")


def test_ctrl_c_during_an_extraction_cancels_it_as_a_keyboard_interrupt(tmp_path):
    # The library takes SIGINT over while it writes; by the first progress
    # step the interpreter's handler is back, so the signal interrupts the
    # script, the call is cancelled and nothing half-written stays.
    c = restool.open(build_container(tmp_path, "new.res", {f"F{i}.TXT": b"text" * 20 for i in range(4)}))
    with pytest.raises(KeyboardInterrupt):
        c.extract(tmp_path / "out", progress=lambda step: signal.raise_signal(signal.SIGINT))
    assert os.listdir(tmp_path / "out") == ["F0.TXT"]
