"""create() and replace(): restool create and replace from Python."""

import os

from . import _restool


def create(path, entries=(), format=None, store=False, like=None, jobs=None, *, force=False, from_dir=None,
           entry_size=None, progress=None):
    """Builds the container `path` as restool create does, written whole or not at all.

    `entries`: (name, bytes) pairs and paths (each an entry named after its
    file name; the paths come first, then the pairs, each in the order
    given); for a volume index, the names of the resource files it lists.
    `format`: 'res', 'arc', 'vol', or None (from `like`, else from the
    name: vol.cnf, *.arc, *.res). `store`: no packing. `like`: a container
    whose layout to mirror. `force`: an existing `path` is replaced (else
    FileExists). `from_dir`: every regular file of that folder as well (a
    volume index: the whole set). Returns an Edit; a run that stops raises
    the exception of its problem.
    """
    return _restool._create(path, list(entries), format, store, like, jobs, force, from_dir, entry_size, progress)


def replace(path, replace=None, add=(), remove=(), *, update=(), output=None, from_dir=None, into=None,
            format=None, store=False, pack=False, force=False, backup=False, suffix="~", jobs=None, progress=None):
    """Rebuilds the container `path` as restool replace does.

    `replace`: {entry name (any letter case): bytes or a path}; `add`:
    paths, each a new entry named after its file name; `remove`: entry
    names; `update`: paths that replace the entry of their name or are
    added. Untouched entries keep their stored bytes. `output`: write there
    instead of over `path` (`backup`: keep the old content as
    path + `suffix`). Through a volume index the changes go to the files it
    lists (`into`: the one that takes new entries). Bytes given in
    `replace` are written to a temporary folder first, as the command
    takes files. Returns an Edit; a run that stops raises the exception
    of its problem.
    """
    import tempfile  # here: it costs the import of the package a few milliseconds

    replacements = {}
    with tempfile.TemporaryDirectory(prefix="restool-replace-") as scratch:
        for number, (name, value) in enumerate((replace or {}).items()):
            if isinstance(value, (str, bytes, os.PathLike)) and not isinstance(value, bytes):
                replacements[name] = value
            else:
                held = os.path.join(scratch, str(number))
                with open(held, "wb") as file:
                    file.write(value)
                replacements[name] = held
        return _restool._replace(path, replacements, list(add) if not isinstance(add, (str, bytes, os.PathLike)) else add,
                                 remove, update, output, from_dir, into, format, store, pack, force, backup, suffix,
                                 jobs, progress)
