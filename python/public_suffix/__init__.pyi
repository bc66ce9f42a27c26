# Types of the public_suffix package. A name is a str (judged by its UTF-8
# bytes) or bytes (judged as they are); the parts of it that come back are of
# the same type.
import os
from typing import AnyStr, Generic, Iterable, Literal, NamedTuple, Optional

_Section = Optional[Literal["icann", "private"]]
_Verdict = Literal["valid", "subdomain", "invalid"]

__version__: str

class Match(NamedTuple, Generic[AnyStr]):
    suffix: Optional[AnyStr]
    domain: Optional[AnyStr]
    section: _Section
    verdict: _Verdict
    subdomain: Optional[AnyStr]

class FullMatch(NamedTuple, Generic[AnyStr]):
    # The first five as Match's (both sections), icann_* by the ICANN section
    # alone; rule is a str whatever the name's type: '' for the default rule,
    # None when there is no suffix.
    suffix: Optional[AnyStr]
    domain: Optional[AnyStr]
    section: _Section
    verdict: _Verdict
    subdomain: Optional[AnyStr]
    icann_suffix: Optional[AnyStr]
    icann_domain: Optional[AnyStr]
    rule: Optional[str]
    # The name as judged: trimmed, folded, or the host that url or idna
    # gave (None when they gave none).
    host: Optional[AnyStr]

class Columns(NamedTuple):
    # A list a field (look_up_many of a pandas Series gives a DataFrame of
    # these columns instead).
    suffix: list[str | bytes | None]
    domain: list[str | bytes | None]
    section: list[_Section]
    verdict: list[_Verdict]
    subdomain: list[str | bytes | None]
    icann_suffix: list[str | bytes | None]
    icann_domain: list[str | bytes | None]
    rule: list[Optional[str]]
    host: list[str | bytes | None]

class ListError(ValueError):
    file: str
    line: int
    reason: str

def list_revision() -> str: ...
def look_up(name: AnyStr, /, *, icann_only: bool = False, fold_case: bool = False,
            trim: bool = False, url: bool = False,
            idna: bool = False) -> Match[AnyStr]: ...
def look_up_full(name: AnyStr, /, *, icann_only: bool = False, fold_case: bool = False,
                 trim: bool = False, url: bool = False,
            idna: bool = False) -> FullMatch[AnyStr]: ...
def registrable_domain(name: AnyStr, /, *, icann_only: bool = False, fold_case: bool = False,
                       trim: bool = False, url: bool = False,
            idna: bool = False) -> Optional[AnyStr]: ...
def judge(name: str | bytes, /, *, icann_only: bool = False, fold_case: bool = False, trim: bool = True, url: bool = False,
            idna: bool = False) -> _Verdict: ...
# (A list may mix str and bytes, each giving its own type; a pandas Series
# gives a Series from registrable_domains and a DataFrame from look_up_many.)
def registrable_domains(names: Iterable[AnyStr], /, *, icann_only: bool = False, fold_case: bool = False,
                        trim: bool = False, url: bool = False,
            idna: bool = False) -> list[Optional[AnyStr]]: ...
def look_up_many(names: Iterable[str | bytes], /, *, icann_only: bool = False, fold_case: bool = False,
                 trim: bool = False, url: bool = False,
            idna: bool = False) -> Columns: ...
def rows(lines: Iterable[str | bytes], fields: str, /, *, icann_only: bool = False,
         fold_case: bool = False, url: bool = False, idna: bool = False) -> bytes: ...
def rows_of_text(text: str | bytes, fields: str, /, *, icann_only: bool = False,
                 fold_case: bool = False, url: bool = False, idna: bool = False) -> bytes: ...

class List:
    @staticmethod
    def builtin() -> List: ...
    @staticmethod
    def load_file(path: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> List: ...
    @staticmethod
    def load_text(text: str | bytes, name: str = "<text>") -> List: ...
    @property
    def source(self) -> str: ...
    @property
    def revision(self) -> str: ...
    @property
    def rule_count(self) -> int: ...
    def look_up(self, name: AnyStr, /, *, icann_only: bool = False, fold_case: bool = False,
                trim: bool = False, url: bool = False,
            idna: bool = False) -> Match[AnyStr]: ...
    def look_up_full(self, name: AnyStr, /, *, icann_only: bool = False, fold_case: bool = False,
                     trim: bool = False, url: bool = False,
            idna: bool = False) -> FullMatch[AnyStr]: ...
    def registrable_domain(self, name: AnyStr, /, *, icann_only: bool = False, fold_case: bool = False,
                           trim: bool = False, url: bool = False,
            idna: bool = False) -> Optional[AnyStr]: ...
    def judge(self, name: str | bytes, /, *, icann_only: bool = False, fold_case: bool = False,
              trim: bool = True, url: bool = False,
            idna: bool = False) -> _Verdict: ...
    def registrable_domains(self, names: Iterable[AnyStr], /, *, icann_only: bool = False, fold_case: bool = False,
                            trim: bool = False, url: bool = False,
            idna: bool = False) -> list[Optional[AnyStr]]: ...
    def look_up_many(self, names: Iterable[str | bytes], /, *, icann_only: bool = False, fold_case: bool = False,
                     trim: bool = False, url: bool = False,
            idna: bool = False) -> Columns: ...
    def rows(self, lines: Iterable[str | bytes], fields: str, /, *, icann_only: bool = False,
             fold_case: bool = False, url: bool = False, idna: bool = False) -> bytes: ...
    def rows_of_text(self, text: str | bytes, fields: str, /, *, icann_only: bool = False,
                     fold_case: bool = False, url: bool = False, idna: bool = False) -> bytes: ...
