"""What the tests of the Python module share: the built restool program, the
samples, the fuzz corpus, and containers built for a test by that program.

ctest runs these with Debian's python3, the package from the build tree on
PYTHONPATH and RESTOOL_PROGRAM, SAMPLES_DIR and CORPUS_DIR naming the rest
(tests/python/CMakeLists.txt).
"""

import json
import os
import pathlib
import subprocess

import pytest

RESTOOL = os.environ.get("RESTOOL_PROGRAM", "restool")
SAMPLES = pathlib.Path(os.environ.get("SAMPLES_DIR", pathlib.Path(__file__).parents[2] / "samples"))
CORPUS = pathlib.Path(os.environ.get("CORPUS_DIR", pathlib.Path(__file__).parents[2] / "fuzz" / "corpus"))


def run_restool(*arguments, cwd=None):
    """The program's run: (status, stdout bytes, stderr text)."""
    # Not the sanitizers' runtime the interpreter may be given: restool has its own.
    env = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    done = subprocess.run([RESTOOL, *map(os.fsdecode, arguments)], cwd=cwd, capture_output=True, env=env)
    return done.returncode, done.stdout, os.fsdecode(done.stderr)


def listing(path):
    """`restool list --json` of one container (the first of a volume set)."""
    status, out, err = run_restool("list", "--json", path)
    assert status == 0, err
    return json.loads(out)["containers"]


def messages_of(stderr):
    """restool's messages without the 'restool: ' in front."""
    return [line[len("restool: "):] for line in stderr.splitlines() if line.startswith("restool: ")]


def build_container(directory, output_name, files, *options):
    """A container written by `restool create` from `files` ({name: bytes}),
    the files taken in the order given; its path."""
    source = pathlib.Path(directory) / "source"
    source.mkdir(exist_ok=True)
    paths = []
    for name, data in files.items():
        path = os.path.join(os.fsencode(source), os.fsencode(name))
        with open(path, "wb") as file:
            file.write(data)
        paths.append(path)
    output = pathlib.Path(directory) / output_name
    status, _, err = run_restool("create", *options, output, *paths)
    assert status == 0, err
    return output


def tree(directory):
    """Every file under `directory` as {relative path: bytes}, links as ('link', target)."""
    found = {}
    for root, folders, files in os.walk(directory):
        for name in folders + files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, directory)
            if os.path.islink(path):
                found[relative] = ("link", os.readlink(path))
            elif os.path.isfile(path):
                found[relative] = pathlib.Path(path).read_bytes()
    return found


@pytest.fixture
def samples():
    return SAMPLES
