"""The exceptions of restool: one hierarchy under the library's problem kinds.

Every one is a ``restool.Error``; those a script may know from the standard
library are also its kind of built-in exception (``EntryNotFound`` is a
``KeyError``, ``FileNotFound`` a ``FileNotFoundError``, ``SystemFailure`` an
``OSError`` with ``errno`` and ``filename``, ``OutOfMemory`` a
``MemoryError``). ``str(error)`` is the message restool prints after
``restool: ``.
"""

import os

__all__ = [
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


class Error(Exception):
    """A problem the library gives: ``kind``, ``file``, ``reason``; ``str()`` is "FILE: REASON"."""

    kind = "invalid"

    def __init__(self, file="", reason="", errno=None, call=""):
        self.file = file
        self.reason = reason
        self.call = call
        self.text = f"{file}: {reason}" if file else reason
        if isinstance(self, OSError):
            OSError.__init__(self, errno, _system_reason(reason), file or None)
        else:
            Exception.__init__(self, self.text)

    def __str__(self):
        return self.text

    def __repr__(self):
        return f"{type(self).__name__}({self.text!r})"


class DamagedContainer(Error):
    """Not a container of its format, its tables do not hold, or an entry fails its checks."""

    kind = "damaged"


class NotFound(Error):
    """No such file, or no such entry."""

    kind = "not found"


class EntryNotFound(NotFound, KeyError):
    """No entry of that name (``c[name]``); also a KeyError."""


class FileNotFound(NotFound, FileNotFoundError):
    """No file at the path; also a FileNotFoundError (``errno`` ENOENT)."""


class FileExists(Error, FileExistsError):
    """The output is there and replacing it was not asked for; also a FileExistsError."""

    kind = "exists"


class SystemFailure(Error, OSError):
    """A system call failed; an OSError with ``errno``, ``strerror`` and ``filename``."""

    kind = "system"


class OutOfMemory(Error, MemoryError):
    """Memory ran out; also a MemoryError."""

    kind = "out of memory"


class Cancelled(Error):
    """A progress callback returned False."""

    kind = "cancelled"


class InvalidRequest(Error, ValueError):
    """The request itself cannot be carried out; also a ValueError."""

    kind = "invalid"


def _system_reason(reason):
    # "cannot open: No such file or directory" -> "No such file or directory"
    return reason.rpartition(": ")[2] if ": " in reason else reason


_errno_by_text = {}


def _errno_of(reason):
    """The errno whose strerror text ends the reason, as the library words a failed call."""
    if not _errno_by_text:
        for number in range(1, 200):
            _errno_by_text.setdefault(os.strerror(number), number)
    return _errno_by_text.get(_system_reason(reason))


def from_problem(kind, file, message, system_error, call):
    """The exception of a library problem (called by the extension module)."""
    file = os.fsdecode(file)
    reason = os.fsdecode(message)
    if kind == "not found":
        cls = EntryNotFound if reason.startswith("no entry") else FileNotFound
    else:
        cls = {
            "damaged": DamagedContainer,
            "exists": FileExists,
            "system": SystemFailure,
            "out of memory": OutOfMemory,
            "cancelled": Cancelled,
        }.get(kind, InvalidRequest)
    errno = None
    if issubclass(cls, OSError):
        errno = system_error or _errno_of(reason)
    return cls(file, reason, errno, call)
