from ._errors import (
    Cancelled as Cancelled,
    DamagedContainer as DamagedContainer,
    EntryNotFound as EntryNotFound,
    Error as Error,
    FileExists as FileExists,
    FileNotFound as FileNotFound,
    InvalidRequest as InvalidRequest,
    NotFound as NotFound,
    OutOfMemory as OutOfMemory,
    SystemFailure as SystemFailure,
)
import os
from typing import Callable, Iterable, Mapping, Optional, Union

from ._restool import (
    Comparison as Comparison,
    Container as Container,
    Edit as Edit,
    EntryChange as EntryChange,
    EntryTest as EntryTest,
    SetFile as SetFile,
    Test as Test,
    VolumeSet as VolumeSet,
    WrittenFile as WrittenFile,
    diff as diff,
    open_set as open_set,
    Entry as Entry,
    EntryNotExtracted as EntryNotExtracted,
    ExtractedFile as ExtractedFile,
    Extraction as Extraction,
    Message as Message,
    ProgressStep as ProgressStep,
    open as open,
)

__version__: str
__all__: list[str]

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Name = Union[str, bytes]

def create(
    path: _Path,
    entries: Iterable[Union[_Path, tuple[_Name, bytes]]] = ...,
    format: Optional[str] = None,
    store: bool = False,
    like: Optional[_Path] = None,
    jobs: Optional[int] = None,
    *,
    force: bool = False,
    from_dir: Optional[_Path] = None,
    entry_size: Optional[int] = None,
    progress: Optional[Callable[[ProgressStep], Optional[bool]]] = None,
) -> Edit:
    """Builds a container as restool create does, written whole or not at all."""

def replace(
    path: _Path,
    replace: Optional[Mapping[_Name, Union[bytes, _Path]]] = None,
    add: Iterable[_Path] = ...,
    remove: Iterable[_Name] = ...,
    *,
    update: Iterable[_Path] = ...,
    output: Optional[_Path] = None,
    from_dir: Optional[_Path] = None,
    into: Optional[_Name] = None,
    format: Optional[str] = None,
    store: bool = False,
    pack: bool = False,
    force: bool = False,
    backup: bool = False,
    suffix: str = "~",
    jobs: Optional[int] = None,
    progress: Optional[Callable[[ProgressStep], Optional[bool]]] = None,
) -> Edit:
    """Rebuilds a container as restool replace does; untouched entries keep their stored bytes."""
