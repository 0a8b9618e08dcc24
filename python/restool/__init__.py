"""Resource files, archives and volume indexes, read and extracted from Python.

    import restool
    with restool.open("game.res") as c:
        for entry in c:
            print(entry.name, entry.size, entry.method)
        text = c["readme.txt"].read()      # any letter case, str or bytes
        c.extract("out", names=["*.TXT"])  # restool extract's safety

See docs/python.md for the whole API and the table of exceptions.
"""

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
    Container,
    Entry,
    EntryNotExtracted,
    ExtractedFile,
    Extraction,
    Message,
    ProgressStep,
    open,
)

__version__ = "0.1.0"

__all__ = [
    "open",
    "Container",
    "Entry",
    "Extraction",
    "ExtractedFile",
    "EntryNotExtracted",
    "Message",
    "ProgressStep",
    "Error",
    "DamagedContainer",
    "NotFound",
    "EntryNotFound",
    "FileNotFound",
    "FileExists",
    "SystemFailure",
    "OutOfMemory",
    "Cancelled",
    "InvalidRequest",
]
