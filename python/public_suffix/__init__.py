"""Registrable domains by the Public Suffix List, in one lookup of about 40 ns.

The lookups of the C++ library public_suffix (the one domaincheck and
domaincheck-batch judge with), by the list compiled into it or by a List
loaded when the program runs:

>>> import public_suffix
>>> public_suffix.registrable_domain("www.example.co.uk")
'example.co.uk'
>>> public_suffix.look_up("a.b.blogspot.com", icann_only=True).domain
'blogspot.com'
>>> public_suffix.judge("co.uk")
'invalid'
>>> full = public_suffix.look_up_full("a.b.ck")
>>> full.domain, full.icann_domain, full.rule
('a.b.ck', 'a.b.ck', '*.ck')

A name is compared with the list byte for byte: a str by its UTF-8 bytes,
bytes as they are, and the parts of a name that come back are of its type.
Nothing is folded or converted unless asked (fold_case reads A-Z as a-z and
changes no other byte), internationalised labels match only in their xn--
form, a trailing dot is an empty label, and only "." separates labels: every
other byte, NUL included, belongs to one. A name with an empty label, or that
is an IP address, has no registrable domain; nor has a public suffix itself.
A str may hold the surrogates that errors="surrogateescape" makes of bytes
that are not UTF-8: they are judged as those bytes, and come back as they
were read.

look_up_full gives look_up by both sections of the list and by its ICANN
section alone, and the rule that prevailed, in one walk (a FullMatch).
registrable_domains and look_up_many (whose columns are FullMatch's fields)
judge a whole iterable (a list, a generator, a pandas Series) in C++ with
the GIL released, and are the forms to use for bulk work, on one machine or
in the partitions of a Dask job (Match, FullMatch, Columns and List pickle).
rows and rows_of_text give the lines domaincheck-batch -o FIELDS writes for
lines or a text, as bytes, made by that command's own code.
List.builtin() is the list compiled in as a List, whose methods are the
module's functions, for code that takes any List.
"""

from ._public_suffix import (
    Columns,
    FullMatch,
    List,
    ListError,
    Match,
    judge,
    list_revision,
    look_up,
    look_up_full,
    look_up_many,
    registrable_domain,
    registrable_domains,
    rows,
    rows_of_text,
    __version__,
)

__all__ = [
    "Columns",
    "FullMatch",
    "List",
    "ListError",
    "Match",
    "judge",
    "list_revision",
    "look_up",
    "look_up_full",
    "look_up_many",
    "registrable_domain",
    "registrable_domains",
    "rows",
    "rows_of_text",
]


def _list_from_text(text, name):
    """A pickled List, loaded again from its text (List.__reduce__)."""
    return List.load_text(text, name)


def _builtin_list():
    """A pickled List.builtin(): the list compiled into this module."""
    return List.builtin()
