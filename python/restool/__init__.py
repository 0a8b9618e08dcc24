"""Resource files, archives and volume indexes, read and extracted from Python.

    import restool
    with restool.open("game.res") as c:
        for entry in c:
            print(entry.name, entry.size, entry.method)
        text = c["readme.txt"].read()      # any letter case, str or bytes
        c.extract("out", names=["*.TXT"])  # restool extract's safety
    restool.create("new.arc", [("README.TXT", b"hello"), "LOGO.BIN"])
    restool.replace("game.res", replace={"README.TXT": b"hallo"})
    for change in restool.diff("game.res", "new.res"): print(change.change, change.name)

See docs/python.md for the whole API and the table of exceptions.
"""

from . import _errors
from ._errors import (
    Cancelled,
    DamagedContainer,
    EntryNotFound,
    Error,
    FileExists,
    FileNotFound,
    InvalidRequest,
    NotFound,
    OutOfMemory,
    SystemFailure,
)
from ._restool import (
    Comparison,
    Container,
    Edit,
    Entry,
    EntryChange,
    EntryNotExtracted,
    EntryTest,
    ExtractedFile,
    Extraction,
    Message,
    ProgressStep,
    Test,
    SetFile,
    VolumeSet,
    WrittenFile,
    diff,
    open,
    open_set,
)
from ._editing import create, replace

__version__ = "0.1.0"

__all__ = [
    "open",
    "open_set",
    "create",
    "replace",
    "diff",
    "Container",
    "Entry",
    "Extraction",
    "ExtractedFile",
    "EntryNotExtracted",
    "Message",
    "ProgressStep",
    "Test",
    "EntryTest",
    "Edit",
    "WrittenFile",
    "Comparison",
    "EntryChange",
    "VolumeSet",
    "SetFile",
] + _errors.__all__
