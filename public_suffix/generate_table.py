#!/usr/bin/env python3
"""Compile a public suffix list file into a C++ rule table.

How a line is read and which rules are refused: rule_word and parse_rule.
Labels that are not ASCII are turned into their "xn--" form, since the lookup
compares names byte for byte and the names it is given are in that form.
Anything that would make a wrong table is refused with one line, "FILE:LINE:
reason" ("FILE: reason" for what concerns the whole list), and exit status 1.
The revision recorded (the list's "// VERSION:" line, its file name's date,
or --revision) is refused unless revision.py takes it for one.

One run compiles the list once and writes all it is asked for (--output:
the table, in the layout public_suffix/rule_table.hpp states, with
static_asserts against its constants; --rules-output: the rules as text, for
tests that match names the slow way, as rule_texts.hpp declares them), with
no clock and no absolute path in them. A value that does not fit its field
stops the script; a trie of too many nodes is refused before any of it is
packed or placed. --print-revision reads no more of the list than its header.
"""

import argparse
import bisect
import collections
import dataclasses
import re
import struct
import sys
import unicodedata

from revision import read_revision

MARKERS = ("===BEGIN ICANN DOMAINS===", "===END ICANN DOMAINS===",
           "===BEGIN PRIVATE DOMAINS===", "===END PRIVATE DOMAINS===")
LABEL_RE = re.compile(r"[a-z0-9-]+\Z")
MAX_LABEL_BYTES = 63
MAX_RULE_BYTES = 253  # the longest name the DNS can carry
# The widths of a node's fields (parent index, label length, flags, label),
# and of a bucket's displacement, which is a node place.
PARENT_BITS, LABEL_LENGTH_BITS, FLAG_BITS, LABEL_BITS = 16, 8, 8, 32
NODE_LIMIT = 1 << PARENT_BITS
INLINE_LABEL = LABEL_BITS // 8  # bytes of label a node holds itself
KEYS_PER_BUCKET = 3  # fewer buckets take longer to build
SEED_ATTEMPTS = 1024
ROOT_STATE, WORD_MIX = 0xCBF29CE484222325, 0x9E3779B97F4A7C15
POSITION_MIX = 0x94D049BB133111EB
MASK64 = (1 << 64) - 1


class ListError(Exception):
    """A reason to refuse the list, at a line of it or (line None) the whole."""

    def __init__(self, line, reason):
        super().__init__(reason)
        self.line = line
        self.reason = reason

    def message(self, path):
        where = path if self.line is None else f"{path}:{self.line}"
        return f"{where}: {self.reason}"


@dataclasses.dataclass
class Rule:
    line: int
    exception: bool
    labels: list   # left to right, converted, "*" kept
    written: str   # as the list has it
    private: bool = False  # from the private section, else the ICANN one

    def text(self):
        return ("!" if self.exception else "") + ".".join(self.labels)


# A CR that ends no line: neither a CR LF (or CR CR LF) nor the file's end.
LONE_CR_RE = re.compile(rb"\r(?![\r\n]|\Z)")


def check_line_ends(data):
    """Lines end with LF or CR LF. A file whose lines end with CR alone would
    read as one long line, and a CR alone among LF line ends would hide what
    follows it on the line, perhaps in a comment: both are refused."""
    if b"\r" not in data:  # most lists
        return
    lone = LONE_CR_RE.search(data)
    if lone is None:
        return
    if b"\n" not in data:
        raise ListError(None, "line ends are CR only; a list's lines end with LF or CR LF")
    raise ListError(data.count(b"\n", 0, lone.start()) + 1,
                    "a CR that ends no line (line ends mixing CR only with LF)")


def decoded_lines(data):
    """[(line number, text)] for every line, refusing invalid UTF-8."""
    check_line_ends(data)
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    try:
        return list(enumerate(data.decode("utf-8").split("\n"), start=1))
    except UnicodeDecodeError as error:  # which line: count the line feeds before it
        raise ListError(data.count(b"\n", 0, error.start) + 1, "invalid UTF-8") from None


def check_markers(lines):
    """The four section markers must each appear once, in order: a file
    without them is no list (an HTML page, say), or was cut short."""
    found = [marker for _, text in lines if "===" in text for marker in MARKERS if marker in text]
    for position, marker in enumerate(MARKERS):
        if marker not in found:
            raise ListError(None, f"no '{marker}' line: not a complete public suffix list")
        if found.count(marker) > 1:
            raise ListError(None, f"'{marker}' appears more than once")
        if found.index(marker) != position:
            raise ListError(None, "section markers out of order")


def ascii_label(label, line):
    if label.isascii():
        return label
    if label != label.lower():
        raise ListError(line, f"label '{label}' is not lower case")
    if not unicodedata.is_normalized("NFC", label):
        raise ListError(line, f"label '{label}' is not in Unicode normal form C")
    return "xn--" + label.encode("punycode").decode("ascii")


STRAY_RE = re.compile(r"[\x00-\x1f\x7f-\x9f]|\s")  # control characters and white space
OTHER_FULL_STOPS = "\u3002\uff0e\uff61"  # full stops other than ".", which some tools take for one


def invisible(char):
    """Whether `char` is a format character (Unicode category Cf): one that
    shows nothing, or nothing of its own, such as U+200B or U+00AD."""
    return unicodedata.category(char) == "Cf"


def shown(text):
    """`text` for a one-line message, its stray and invisible characters escaped."""
    def escaped(match):
        char = match.group()
        code = ord(char)
        if code == 0x20 or not (STRAY_RE.match(char) or invisible(char)):
            return char
        return f"\\x{code:02x}" if code < 0x100 else f"\\u{code:04x}"

    return re.sub(r"[^\x21-\x7e]", escaped, text)


def comment_text(text):
    """`text` for a C++ line comment: a file name may hold a line break,
    which would end the comment, or bytes that are no UTF-8 (read as lone
    surrogates), which could not be written."""
    return shown(text).encode("utf-8", "backslashreplace").decode("utf-8")


def rule_word(text, line):
    """The rule a line holds, or None for a blank or comment line.

    The rule runs to the first space or tab (anything after it is comment).
    Other white space or a control character inside it is refused rather than
    taken as its end: a rule cut short there would be a different rule. A
    line that starts with a space or tab holds no rule word; unless all it
    holds is a comment, it is refused, since it was surely meant to hold one.
    A format character (invisible) or a full stop other than "." inside a
    rule is refused too: encoded into an "xn--" label, it would make a rule
    that names no domain anyone registers, where a dot was meant or nothing.
    """
    text = text.rstrip("\r")
    word = re.split(r"[ \t]+", text, maxsplit=1)[0]
    if not word:  # empty, or starts with white space
        indented = text.lstrip(" \t")
        if not indented or indented.startswith("//"):
            return None
        indented = re.split(r"[ \t]+", indented, maxsplit=1)[0]
        raise ListError(line, f"'{shown(indented)}' after white space at the start of the line: "
                              "a rule must start its line")
    if word.startswith("//"):
        return None
    stray = STRAY_RE.search(word)
    if stray:
        raise ListError(line, f"rule '{shown(word)}' holds the control or white-space "
                              f"character U+{ord(stray.group()):04X}")
    if not word.isascii():
        for char in word:
            if char in OTHER_FULL_STOPS:
                raise ListError(line, f"rule '{word}' holds U+{ord(char):04X} "
                                      f"{unicodedata.name(char)}, not the full stop '.'")
            if invisible(char):
                raise ListError(line, f"rule '{shown(word)}' holds the invisible format "
                                      f"character U+{ord(char):04X} {unicodedata.name(char, '')}".rstrip())
    return word


def check_labels(labels, line):
    """Refuses the first label that a table cannot hold."""
    for label in labels[1:] if labels[0] == "*" else labels:
        if not LABEL_RE.match(label):
            raise ListError(
                line, f"label '{label}' holds bytes other than a-z, 0-9 and '-'")
        if len(label) > MAX_LABEL_BYTES:
            raise ListError(line, f"label '{label[:20]}...' is longer than {MAX_LABEL_BYTES} bytes")


def parse_rule(word, line):
    """The rule `word` (at `line`) states."""
    exception = word.startswith("!")
    body = word[1:] if exception else word
    if not body:
        raise ListError(line, "'!' with no rule after it")
    labels = body.split(".")
    if "" in labels:
        raise ListError(line, f"empty label in rule '{word}'")
    if "*" in labels[1:]:
        raise ListError(line, f"'*' is not the leftmost label in rule '{word}'")
    if exception and labels[0] == "*":
        raise ListError(line, f"exception rule '{word}' is a wildcard")
    if exception and len(labels) < 2:
        raise ListError(line, f"exception rule '{word}' has no label under it")
    converted = labels if body.isascii() else [ascii_label(label, line) for label in labels]
    check_labels(converted, line)
    rule = Rule(line, exception, converted, word)
    if len(rule.text().lstrip("!")) > MAX_RULE_BYTES:
        raise ListError(line, f"rule is longer than {MAX_RULE_BYTES} bytes")
    return rule


def parse_list(data):
    lines = decoded_lines(data)
    check_markers(lines)
    rules, seen, section = [], {}, None
    for number, text in lines:
        for marker in MARKERS if "===" in text else ():
            if marker in text:
                section = marker if "BEGIN" in marker else None
        word = rule_word(text, number)
        if word is None:
            continue
        if section is None:
            raise ListError(number, f"rule '{word}' outside the ICANN and private sections")
        rule = parse_rule(word, number)
        rule.private = section == MARKERS[2]
        key = rule.text()
        if key in seen:
            raise ListError(number, f"duplicate rule '{key}' (first on line {seen[key]})")
        seen[key] = number
        rules.append(rule)
    return rules


KINDS = ("Rule", "Exception", "Wildcard")  # of rules, in the order of their flags


class TrieNode:
    __slots__ = ("label", "children", "kinds", "private", "index", "parent", "label_field")

    def __init__(self, label):
        self.label = label
        self.children = {}
        self.kinds, self.private = set(), set()  # of the rules ending here; the private ones
        self.index = self.parent = self.label_field = 0


def build_trie(rules):
    root = TrieNode("")
    for rule in rules:
        labels = rule.labels[1:] if rule.labels[0] == "*" else rule.labels
        node = root
        for label in reversed(labels):
            child = node.children.get(label)
            if child is None:
                child = node.children[label] = TrieNode(label)
            node = child
        kind = "Exception" if rule.exception else "Wildcard" if rule.labels[0] == "*" else "Rule"
        node.kinds.add(kind)
        if rule.private:
            node.private.add(kind)
    return root


def breadth_first(root):
    order, queue = [root], collections.deque([root])
    while queue:
        node = queue.popleft()
        # Labels are ASCII here, so their order as text is their order as bytes.
        for child in map(node.children.get, sorted(node.children)):
            child.index = len(order)
            child.parent = node.index
            order.append(child)
            queue.append(child)
    return order


# Unpacks a label padded to a whole number of words, by that number.
WORDS = [struct.Struct(f"<{count}Q") for count in range((MAX_LABEL_BYTES + 7) // 8 + 1)]


def label_state(state, label):
    """The hash state of a suffix from its parent's state and its leftmost
    label, taken as rule_table.hpp says. The table's own keys must differ
    (suffix_keys checks); other suffixes may share one (a lookup compares)."""
    data = label.encode()
    words = (len(data) + 7) // 8 or 1
    for word in WORDS[words].unpack(data.ljust(8 * words, b"\0")):
        state = ((state ^ word) * WORD_MIX) & MASK64
    return state


def bucket_of(key, bucket_bits):
    return key >> (64 - bucket_bits)


def home_place(key, seed, count):
    """The place (0-based) that a node with key `key` is displaced from: 32
    bits of the mixed key mapped onto range(count) by a multiply."""
    return (((((key ^ seed) * POSITION_MIX) & MASK64) >> 32) * count) >> 32


def displaced(home, displacement, count):
    return (home + displacement) % count


def node_position(key, displacement, seed, count):
    """The place (0-based) of a node with key `key` under a displacement."""
    return displaced(home_place(key, seed, count), displacement, count)


def suffix_keys(nodes):
    """The key of every node but the root, by breadth-first index: the hash
    state of its suffix. A multiply carries only upwards, so the keys' top
    bits, which pick buckets and places, depend on every byte."""
    states = [ROOT_STATE] * len(nodes)  # by index, which is the place in `nodes` here
    assert all(node.index == place for place, node in enumerate(nodes))
    for node in nodes[1:]:
        states[node.index] = label_state(states[node.parent], node.label)
    keys = dict(zip(range(1, len(nodes)), states[1:]))
    if len(set(keys.values())) != len(keys):
        raise ListError(None, "two suffixes share a 64-bit hash; the table cannot be built")
    return keys


def perfect_hash(nodes):
    """(nodes, displacements, bucket_bits, seed): the nodes (root first)
    placed by their keys. Buckets with the most keys are placed first, each by
    the first displacement that puts all its keys on free places; buckets of
    one key then take the places left over. A displacement moves a bucket's
    keys together, so their home places must differ and fit around the places
    taken before: when they do not, the next seed is tried, and twice or four
    times the buckets after a while, which spreads the keys thinner."""
    keys = suffix_keys(nodes)
    count = len(nodes) - 1
    least_bits = max(1, ((count + KEYS_PER_BUCKET - 1) // KEYS_PER_BUCKET - 1).bit_length())
    buckets = None
    for attempt in range(SEED_ATTEMPTS):
        bucket_bits = least_bits + min(attempt // 256, 2)
        if buckets is None or buckets.bits != bucket_bits:
            buckets = Buckets(keys, bucket_bits)
        placed = place_buckets(buckets, count, attempt)
        if placed is not None:
            place, displacements = placed
            return renumber(nodes, place), displacements, bucket_bits, attempt
    raise ListError(None, "no seed places every bucket; the table cannot be built")


class Buckets:
    """The keys grouped by bucket, which no seed changes: positions into
    `keys` and `indices` (the node indices), and the buckets in the order
    they are placed, the fullest first. There are as many places as keys."""

    def __init__(self, keys, bits):
        self.bits = bits
        self.indices, self.keys = list(keys), list(keys.values())
        self.of_key = [bucket_of(key, bits) for key in self.keys]
        self.members = [[] for _ in range(1 << bits)]
        for position, bucket in enumerate(self.of_key):
            self.members[bucket].append(position)
        order = sorted(range(len(self.members)), key=lambda b: (-len(self.members[b]), b))
        self.shared = [b for b in order if len(self.members[b]) > 1]
        self.single = [b for b in order if len(self.members[b]) == 1]


def seed_homes(buckets, seed):
    """Every key's home place under `seed`, or None when two keys of one
    bucket share a home, which no displacement can part."""
    count = len(buckets.keys)
    homes = [home_place(key, seed, count) for key in buckets.keys]
    return None if len(set(zip(buckets.of_key, homes))) < count else homes


def place_buckets(buckets, count, seed):
    """(place, displacements) for one seed, or None."""
    homes = seed_homes(buckets, seed)
    if homes is None:
        return None
    place, displacements = [None] * count, [0] * len(buckets.members)
    for bucket in buckets.shared:
        positions = buckets.members[bucket]
        displacement = first_fit(place, [homes[p] for p in positions])
        if displacement is None:
            return None
        for position in positions:
            place[displaced(homes[position], displacement, count)] = buckets.indices[position]
        displacements[bucket] = displacement
    spot = 0
    for bucket in buckets.single:  # any free place will do: each takes the first left
        position = buckets.members[bucket][0]
        while place[spot] is not None:
            spot += 1
        place[spot] = buckets.indices[position]
        displacements[bucket] = (spot - homes[position]) % count
    return place, displacements


def first_fit(place, homes):
    """The least displacement that moves every home to a free place, or None
    (displaced() written out: this is the script's hottest loop)."""
    count = len(place)
    for displacement in range(count):
        for home in homes:
            spot = home + displacement
            if place[spot - count if spot >= count else spot] is not None:
                break
        else:
            return displacement
    return None


def renumber(nodes, place):
    """The nodes in placed order: the root, then the nodes at place 0, 1, ..."""
    ordered = [nodes[0]] + [nodes[old] for old in place]
    new_index = {node.index: new for new, node in enumerate(ordered)}
    for node in ordered:
        node.parent, node.index = new_index[node.parent], new_index[node.index]
    return ordered


def pack_labels(nodes):
    """One text holding every long label, as short as a greedy merge makes it,
    and each long label's offset in it set as its node's label field.

    A label that occurs inside a longer one is not written at all; the rest are
    chained so that each overlaps the end of the one before it as far as it
    can. Another label can only begin where its first HEAD bytes (its head)
    do, so only those places are looked at: the work grows with the number
    of labels times a label's length (at most 63), and a list of any size
    packs quickly.
    """
    distinct = {n.label for n in nodes if len(n.label) > INLINE_LABEL}
    heads = {label[:HEAD] for label in distinct}
    whole, inside = outermost_labels(distinct, heads)
    offset, pieces = chain_labels(whole, heads)
    for label, (holder, begin) in inside.items():
        offset[label] = offset[holder] + begin
    for node in nodes:
        if len(node.label) > INLINE_LABEL:
            node.label_field = offset[node.label]
        else:
            node.label_field = int.from_bytes(node.label.encode(), "little")
    return "".join(pieces)


HEAD = INLINE_LABEL + 1  # the length of the shortest long label


def outermost_labels(distinct, heads):
    """(the labels inside no other, longest first; for every other label the
    first of those that holds it and where)."""
    whole, inside = [], {}
    for label in sorted(sorted(distinct), key=len, reverse=True):  # a stable sort
        if label in inside:
            continue
        whole.append(label)
        size = len(label)
        parts = {label[begin:end] for begin in range(size - HEAD + 1)
                 if label[begin:begin + HEAD] in heads for end in range(begin + HEAD, size + 1)}
        parts.discard(label)
        for part in parts & distinct:
            inside.setdefault(part, (label, label.find(part)))
    return whole, inside


def chain_labels(labels, heads):
    """(where each label starts, the pieces of the text) for the labels
    chained one after the other: from the least label left, each is followed
    by the least label left that starts with the longest possible end of it.
    Labels with one start are neighbours in sorted order, so a binary search
    and a skip over the labels already placed find it."""
    order = sorted(labels)
    count = len(order)
    skip = list(range(count + 1))  # leads to the first label left at or after i

    def first_left(i):
        root = i
        while skip[root] != root:
            root = skip[root]
        while skip[i] != root:  # shorten the way there for the next search
            skip[i], i = root, skip[i]
        return root

    offset, pieces, size, found, overlap = {}, [], 0, first_left(0), 0
    while found < count:
        current = order[found]
        skip[found] = found + 1
        offset[current] = size - overlap
        pieces.append(current[overlap:])
        size += len(current) - overlap
        found, overlap = first_left(0), 0
        for begin in range(1, len(current)):  # the longest end first
            end = current[begin:]
            if len(end) >= HEAD and end[:HEAD] not in heads:
                continue
            at = first_left(bisect.bisect_left(order, end))
            if at < count and order[at].startswith(end):
                found, overlap = at, len(end)
                break
    return offset, pieces


def check_node_count(nodes):
    """Refuses a trie too big for the table before any time goes into it."""
    if len(nodes) > NODE_LIMIT:
        raise ListError(None, f"{len(nodes)} nodes do not fit the table's "
                              f"{PARENT_BITS}-bit node indices (at most {NODE_LIMIT})")


def check_fields(table):
    """Every value fits the field the C++ side holds it in."""
    widths = [("label text size", len(table.labels), LABEL_BITS),
              ("seed", table.seed, 32),
              ("displacement", max(table.buckets), PARENT_BITS),
              ("parent index", max(n.parent for n in table.nodes), PARENT_BITS),
              ("label length", max(len(n.label) for n in table.nodes), LABEL_LENGTH_BITS),
              ("label field", max(n.label_field for n in table.nodes), LABEL_BITS)]
    for what, value, bits in widths:
        if value >> bits:
            raise ListError(None, f"a {what} of {value} does not fit {bits} bits")


@dataclasses.dataclass
class Table:
    """Everything one RuleTable is made of."""
    nodes: list         # TrieNode, in placed order, the root first
    labels: str         # the packed long labels
    buckets: list       # displacements, one a bucket
    bucket_bits: int    # log2 of the bucket count
    seed: int
    rule_count: int
    revision: str
    source_name: str    # the list's file name, without its folder


def compile_list(data, revision, source_name):
    """(rules, Table) for the list `data`, or ListError."""
    rules = parse_list(data)
    if not rules:
        raise ListError(None, "the list holds no rules")
    nodes = breadth_first(build_trie(rules))
    check_node_count(nodes)
    if len(nodes) == 1:  # the rule "*" alone: a node no label of a name matches
        nodes.append(TrieNode(""))
        nodes[1].index = 1
    labels = pack_labels(nodes)
    nodes, buckets, bucket_bits, seed = perfect_hash(nodes)
    table = Table(nodes, labels, buckets, bucket_bits, seed, len(rules), revision, source_name)
    check_fields(table)
    return rules, table


def flags(node):
    names = [f"k{kind}" for kind in KINDS if kind in node.kinds] + ["kLeaf"] * (not node.children)
    names += [f"kPrivate{kind}" for kind in KINDS if kind in node.private]
    return " | ".join(names) or "0"


def cpp_string(text, width=96):
    return "\n".join(f'    "{text[i:i + width]}"' for i in range(0, len(text), width)) or '    ""'


def format_checks():
    """static_asserts that hold the header to the format this script writes."""
    values = [("kRootState", ROOT_STATE), ("kWordMix", WORD_MIX), ("kPositionMix", POSITION_MIX),
              ("kInlineLabel", INLINE_LABEL), ("kNodeLimit", NODE_LIMIT),
              ("kParentBits", PARENT_BITS), ("kLabelLengthBits", LABEL_LENGTH_BITS),
              ("kFlagBits", FLAG_BITS), ("kLabelBits", LABEL_BITS)]
    return "\n".join(f"static_assert(public_suffix::{name} == {value if value < 1 << 32 else hex(value)}u);"
                     for name, value in values)


def table_source(table, namespace):
    nodes, buckets = table.nodes, table.buckets
    rows = "\n".join(f"    {{{n.parent}, {len(n.label)}, {flags(n)}, {n.label_field}}}," for n in nodes)
    bucket_rows = "\n".join("    " + ", ".join(str(b) for b in buckets[k:k + 12]) + ","
                             for k in range(0, len(buckets), 12))
    return f"""\
// Generated by generate_table.py from {comment_text(table.source_name)} (revision {table.revision}). DO NOT EDIT.
// {table.rule_count} rules, {len(nodes)} nodes, {len(buckets)} buckets, {len(table.labels)} bytes of label text.
#include <cstdint>
#include <iterator>

#include "rule_table.hpp"

// The format the table below is written in.
{format_checks()}

namespace {namespace} {{
namespace {{

using public_suffix::Node;
using enum public_suffix::NodeFlag;

constexpr char kLabels[] =
{cpp_string(table.labels)}
    "\\0\\0\\0\\0\\0\\0\\0";  // and the literal's own: eight zero bytes to read words past the end

constexpr Node kNodes[] = {{
{rows}
}};

constexpr std::uint16_t kBuckets[] = {{
{bucket_rows}
}};

static_assert(std::size(kNodes) >= 2 && std::size(kNodes) <= public_suffix::kNodeLimit);

}}  // namespace

extern const public_suffix::RuleTable kRules;
const public_suffix::RuleTable kRules{{
    .revision = "{table.revision}",
    .labels = kLabels,
    .nodes = kNodes,
    .buckets = kBuckets,
    .node_count = {len(nodes)},
    .bucket_count = {len(buckets)},
    .bucket_shift = {64 - table.bucket_bits},
    .seed = {table.seed},
    .labels_size = {len(table.labels)},
    .rule_count = {table.rule_count},
}};

}}  // namespace {namespace}
"""


def rules_source(rules, namespace, source_name):
    # The sv suffix hands the compiler each length: ten thousand constexpr
    # strlen calls would cost it minutes.
    rows = "\n".join(f'    {{"{rule.text()}"sv, "{rule.written}"sv, {str(rule.private).lower()}}},'
                     for rule in rules)
    return f"""\
// Generated by generate_table.py from {comment_text(source_name)}. DO NOT EDIT.
// The rules as text, for tests that match names the slow way: each in the
// form the table holds ("xn--" labels) and as the list writes it, and
// whether it is in the private section.
#include <cstddef>
#include <string_view>

#include "rule_texts.hpp"

namespace {namespace} {{

using namespace std::string_view_literals;

const RuleText kRuleTexts[] = {{
{rows}
}};
const std::size_t kRuleTextCount = {len(rules)};

}}  // namespace {namespace}
"""


def check_revision(revision, line):
    """A revision goes into a C++ string and into messages as it is, so it may
    hold only characters that mean nothing to either (revision.py says which)."""
    problem = read_revision(revision).problem
    if problem:
        raise ListError(line, f"revision '{shown(revision)}' {problem}")
    return revision


def list_revision(path, data):
    """The revision the list states in its header, else a date in its file name."""
    check_line_ends(data)  # else a list of CR line ends reads as one header line
    for number, line in enumerate(data.decode("utf-8", "replace").split("\n")[:50], start=1):
        match = re.match(r"//\s*VERSION:(.*)", line)
        if match:
            return check_revision(match.group(1).strip(" \t\r"), number)
    name = path.replace("\\", "/").rsplit("/", 1)[-1]
    match = re.search(r"(\d{4})-?(\d{2})(?:-?(\d{2}))?", name)
    if match:
        return "-".join(part for part in match.groups() if part)
    return "unknown"


def revision_to_record(args, data):
    if args.revision is None:
        return list_revision(args.list, data)
    try:
        return check_revision(args.revision, None)
    except ListError as error:
        raise ListError(None, "--revision: " + error.reason) from None


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("list", help="the public suffix list file")
    parser.add_argument("--output", help="C++ file to write the table to")
    parser.add_argument("--rules-output", help="C++ file to write the rule texts to")
    parser.add_argument("--namespace", default="public_suffix::builtin")
    parser.add_argument("--rules-namespace", help="for the rule texts (default: --namespace)")
    parser.add_argument("--revision", help="revision to record (default: from the list)")
    parser.add_argument("--print-revision", action="store_true",
                        help="print the revision the list states, and stop")
    parser.add_argument("--print-rules", action="store_true",
                        help="check the list, print its rules one a line, and stop")
    parser.add_argument("--print-summary", action="store_true",
                        help="print the table's revision, rule and node counts and size")
    args = parser.parse_args(argv)

    try:
        with open(args.list, "rb") as source:
            data = source.read()
    except OSError as error:
        print(f"{args.list}: {error.strerror}", file=sys.stderr)
        return 1
    source_name = args.list.replace("\\", "/").rsplit("/", 1)[-1]
    try:
        revision = revision_to_record(args, data)
        if args.print_revision:
            print(revision)
            return 0
        rules, table = compile_list(data, revision, source_name)
    except ListError as error:
        print(error.message(args.list), file=sys.stderr)
        return 1
    if args.print_rules:
        print("\n".join(rule.text() for rule in rules))
        return 0
    if args.output:
        write_if_changed(args.output, table_source(table, args.namespace))
    if args.rules_output:
        write_if_changed(args.rules_output,
                         rules_source(rules, args.rules_namespace or args.namespace, source_name))
    if args.print_summary:
        print(summary(table))
    return 0


def summary(table):
    """The revision and the table's figures, for the line configuring prints."""
    node_bytes = (PARENT_BITS + LABEL_LENGTH_BITS + FLAG_BITS + LABEL_BITS) // 8
    nodes, buckets = node_bytes * len(table.nodes), PARENT_BITS // 8 * len(table.buckets)
    return (f"revision {table.revision}; {table.rule_count:,} rules, a table of "
            f"{nodes + buckets + len(table.labels):,} bytes: {len(table.nodes):,} nodes of "
            f"{node_bytes} bytes, {buckets:,} bytes of hash buckets, "
            f"{len(table.labels):,} bytes of label text")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
