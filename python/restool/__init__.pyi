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
from ._restool import (
    Container as Container,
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
