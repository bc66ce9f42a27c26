#!/usr/bin/env python3
"""Compile a public suffix list file into a C++ rule table.

The list is read line by line. A rule is the first white-space separated word
of a line; lines that start with "//" and blank lines carry no rule. Every
label that is not ASCII is turned into its ASCII-compatible form ("xn--" and
the label's punycode), since the lookup compares names byte for byte and the
names it is given are in that form. Anything that would make a wrong table is
refused with one line, "FILE:LINE: reason", and exit status 1.

Output (deterministic: no clock, no absolute paths):

  RuleTable <namespace>::kRules, see public_suffix/rule_table.hpp, made of
    nodes   a trie read from the right, one node per suffix that some rule
            ends in or passes through. nodes[0] is the root. A node is eight
            bytes: its parent's index (16 bits), its label's length (8 bits),
            which rules end at it and whether any goes further (8 bits:
            normal, exception, wildcard below it, leaf), and its label (32
            bits): the bytes themselves, little-endian and zero-padded, when
            there are at most four (so most top-level labels are checked
            without a second load), else where the label starts in `labels`.
    labels  every label longer than four bytes, in one text where labels
            overlap: a label inside another is not written again, and each
            label written starts with as much of the end of the one before as
            it can. Eight zero bytes follow, so a lookup may read whole words.
    buckets the displacements of a minimal perfect hash that places every
            node but the root. A node's key is a hash of its suffix built
            label by label from the right (label_state), which a lookup
            computes as it reads the name. The key's top bits pick a bucket
            (there is a power of two of them); the key mixed with the table's
            seed picks a home place; the bucket's entry is the displacement
            added to the home place (modulo the place count) to give the
            node's place. A lookup computes the home place while it loads
            the bucket, so only an addition and a wrap stand between that
            load and the node's. Node i + 1 sits at place i. A lookup then
            compares the node's parent and label with what it read, so a
            name that is no suffix of the list costs one probe too.
            node_position() is the arithmetic; lookup.cpp repeats it. Node
            indices are 16 bits: the script stops if a list would not fit,
            and the C++ file checks again.
  With --rules-output, instead the rules as text (RuleText pairs: the
  converted form and the form the list writes, "!" and "*." kept), for tests
  that match names the slow way; rule_texts.hpp declares them.
"""

import argparse
import collections
import re
import sys
import unicodedata

MARKERS = (
    "===BEGIN ICANN DOMAINS===",
    "===END ICANN DOMAINS===",
    "===BEGIN PRIVATE DOMAINS===",
    "===END PRIVATE DOMAINS===",
)
LABEL_RE = re.compile(r"[a-z0-9-]+\Z")
MAX_LABEL_BYTES = 63
MAX_RULE_BYTES = 253  # the longest name the DNS can carry
NODE_LIMIT = 1 << 16  # node indices and displacements are 16 bits
INLINE_LABEL = 4  # bytes of label a node holds itself
KEYS_PER_BUCKET = 3  # fewer buckets take longer to build
SEED_ATTEMPTS = 1024
ROOT_STATE, WORD_MIX = 0xCBF29CE484222325, 0x9E3779B97F4A7C15
POSITION_MIX = 0x94D049BB133111EB
MASK64 = (1 << 64) - 1


class ListError(Exception):
    def __init__(self, line, reason):
        super().__init__(reason)
        self.line = line
        self.reason = reason


class Rule:
    def __init__(self, line, exception, labels, written):
        self.line = line
        self.written = written  # as the list has it
        self.exception = exception
        self.labels = labels  # left to right, converted, "*" kept

    def text(self):
        return ("!" if self.exception else "") + ".".join(self.labels)


def decoded_lines(data):
    """Yields (line number, text) for every line, refusing invalid UTF-8."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    for number, raw in enumerate(data.split(b"\n"), start=1):
        try:
            yield number, raw.decode("utf-8")
        except UnicodeDecodeError:
            raise ListError(number, "invalid UTF-8") from None


def check_markers(lines):
    """The four section markers must each appear once, in order.

    A file without them is not a suffix list (an HTML error page, say), and one
    that stops before the end marker was cut short.
    """
    found = []
    for number, text in lines:
        for marker in MARKERS:
            if marker in text:
                found.append(marker)
    last = lines[-1][0] if lines else 1
    for position, marker in enumerate(MARKERS):
        if marker not in found:
            raise ListError(last, f"no '{marker}' line: not a complete public suffix list")
        if found.count(marker) > 1:
            raise ListError(last, f"'{marker}' appears more than once")
        if found.index(marker) != position:
            raise ListError(last, "section markers out of order")


def ascii_label(label, line):
    if label.isascii():
        return label
    if label != label.lower():
        raise ListError(line, f"label '{label}' is not lower case")
    if not unicodedata.is_normalized("NFC", label):
        raise ListError(line, f"label '{label}' is not in Unicode normal form C")
    return "xn--" + label.encode("punycode").decode("ascii")


def parse_rule(word, line):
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
    converted = [ascii_label(label, line) for label in labels]
    for label in converted[1:] if converted[0] == "*" else converted:
        if not LABEL_RE.match(label):
            raise ListError(
                line, f"label '{label}' holds bytes other than a-z, 0-9 and '-'")
        if len(label) > MAX_LABEL_BYTES:
            raise ListError(line, f"label '{label[:20]}...' is longer than {MAX_LABEL_BYTES} bytes")
    rule = Rule(line, exception, converted, word)
    if len(rule.text().lstrip("!")) > MAX_RULE_BYTES:
        raise ListError(line, f"rule is longer than {MAX_RULE_BYTES} bytes")
    return rule


def parse_list(data):
    lines = list(decoded_lines(data))
    check_markers(lines)
    rules, seen, section = [], {}, None
    for number, text in lines:
        for marker in MARKERS:
            if marker in text:
                section = marker if "BEGIN" in marker else None
        words = text.split()
        if not words or words[0].startswith("//"):
            continue
        if section is None:
            raise ListError(number, f"rule '{words[0]}' outside the ICANN and private sections")
        rule = parse_rule(words[0], number)
        key = rule.text()
        if key in seen:
            raise ListError(number, f"duplicate rule '{key}' (first on line {seen[key]})")
        seen[key] = number
        rules.append(rule)
    return rules


class TrieNode:
    def __init__(self, label):
        self.label = label
        self.children = {}
        self.is_rule = self.is_exception = self.has_wildcard = False
        self.index = self.parent = self.label_field = 0


def build_trie(rules):
    root = TrieNode("")
    for rule in rules:
        labels = rule.labels[1:] if rule.labels[0] == "*" else rule.labels
        node = root
        for label in reversed(labels):
            node = node.children.setdefault(label, TrieNode(label))
        if rule.exception:
            node.is_exception = True
        elif rule.labels[0] == "*":
            node.has_wildcard = True
        else:
            node.is_rule = True
    return root


def sorted_children(node):
    return [node.children[k] for k in sorted(node.children, key=lambda s: s.encode())]


def breadth_first(root):
    order, queue = [root], collections.deque([root])
    while queue:
        node = queue.popleft()
        for child in sorted_children(node):
            child.index = len(order)
            child.parent = node.index
            order.append(child)
            queue.append(child)
    return order


def label_state(state, label):
    """The hash state of a suffix from its parent's state and its leftmost label.

    The label is taken eight bytes at a time as little-endian words, the last
    word holding the one to eight bytes left. Suffixes that a name shares
    with no rule may hash alike (a lookup compares the node it lands on); the
    table's own keys must differ, and suffix_keys checks that they do.
    """
    data, at = label.encode(), 0
    while len(data) - at > 8:
        state = ((state ^ int.from_bytes(data[at:at + 8], "little")) * WORD_MIX) & MASK64
        at += 8
    return ((state ^ int.from_bytes(data[at:], "little")) * WORD_MIX) & MASK64


def scale(value32, count):
    """Maps a 32-bit value onto range(count) by a multiply, not a division."""
    return (value32 * count) >> 32


def bucket_of(key, bucket_bits):
    return key >> (64 - bucket_bits)


def home_place(key, seed, count):
    """The place (0-based) that a node with key `key` is displaced from."""
    return scale(((((key ^ seed) * POSITION_MIX) & MASK64) >> 32), count)


def displaced(home, displacement, count):
    return (home + displacement) % count


def node_position(key, displacement, seed, count):
    """The place (0-based) of a node with key `key` under a displacement."""
    return displaced(home_place(key, seed, count), displacement, count)


def suffix_keys(nodes):
    """The key of every node but the root, by breadth-first index: the hash
    state of its suffix. A multiply carries only upwards, so the keys' top
    bits, which pick buckets and places, depend on every byte."""
    states, keys = {0: ROOT_STATE}, {}
    for node in nodes[1:]:
        states[node.index] = label_state(states[node.parent], node.label)
        keys[node.index] = states[node.index]
    if len(set(keys.values())) != len(keys):
        raise ListError(0, "two suffixes share a 64-bit hash; the table cannot be built")
    return keys


def perfect_hash(nodes):
    """Places the nodes (root first) by their keys.

    Returns (nodes, displacements, bucket_bits, seed). Buckets with the most
    keys are placed first, each by the first displacement that puts all its
    keys on free places; buckets of one key then take the places left over.
    A displacement moves a bucket's keys together, so their home places must
    differ and fit around the places taken before: when they do not, the next
    seed is tried, and twice or four times the buckets after a while, which
    spreads the keys thinner.
    """
    keys = suffix_keys(nodes)
    count = len(nodes) - 1
    least_bits = max(1, ((count + KEYS_PER_BUCKET - 1) // KEYS_PER_BUCKET - 1).bit_length())
    for attempt in range(SEED_ATTEMPTS):
        bucket_bits = least_bits + min(attempt // 256, 2)
        placed = place_buckets(keys, count, bucket_bits, attempt)
        if placed is not None:
            place, displacements = placed
            return renumber(nodes, place), displacements, bucket_bits, attempt
    raise ListError(0, "no seed places every bucket; the table cannot be built")


def place_buckets(keys, count, bucket_bits, seed):
    """(place, displacements) for one seed and bucket count, or None."""
    members = [[] for _ in range(1 << bucket_bits)]
    for index, key in keys.items():
        members[bucket_of(key, bucket_bits)].append(index)
    homes = {index: home_place(key, seed, count) for index, key in keys.items()}
    place, displacements = [None] * count, [0] * len(members)
    order = sorted(range(len(members)), key=lambda b: (-len(members[b]), b))
    for bucket in (b for b in order if len(members[b]) > 1):
        bucket_homes = [homes[i] for i in members[bucket]]
        if len(set(bucket_homes)) != len(bucket_homes):
            return None
        for displacement in range(count):
            spots = [displaced(home, displacement, count) for home in bucket_homes]
            if all(place[p] is None for p in spots):
                break
        else:
            return None
        for index, spot in zip(members[bucket], spots):
            place[spot] = index
        displacements[bucket] = displacement
    free = (p for p in range(count) if place[p] is None)
    for bucket in (b for b in order if len(members[b]) == 1):  # any free place will do
        index, spot = members[bucket][0], next(free)
        place[spot] = index
        displacements[bucket] = (spot - homes[index]) % count
    return place, displacements


def renumber(nodes, place):
    """The nodes in placed order: the root, then the nodes at place 0, 1, ..."""
    new_index = {0: 0}
    for spot, old in enumerate(place):
        new_index[old] = spot + 1
    ordered = [nodes[0]] + [nodes[old] for old in place]
    for node in ordered[1:]:
        node.parent = new_index[node.parent]
        node.index = new_index[node.index]
    return ordered


def pack_labels(nodes):
    """One text holding every long label, as short as a greedy merge makes it.

    A label that occurs inside a longer one is not written at all; the rest are
    chained so that each overlaps the end of the one before it as far as it can.
    """
    by_length = sorted({n.label for n in nodes if len(n.label) > INLINE_LABEL},
                       key=lambda s: (-len(s), s))
    whole, joined = [], ""
    for label in by_length:
        if label not in joined:
            whole.append(label)
            joined += label + " "
    starting_with = collections.defaultdict(list)
    for label in whole:
        for k in range(1, len(label)):
            starting_with[label[:k]].append(label)
    remaining, text, current = set(whole), "", None
    while remaining:
        if current is None:
            current = min(remaining)
            remaining.discard(current)
            text += current
        follower = overlap = None
        for k in range(len(current) - 1, 0, -1):
            candidates = [c for c in starting_with.get(current[-k:], ()) if c in remaining]
            if candidates:
                follower, overlap = min(candidates), k
                break
        if follower is None:
            current = None
            continue
        remaining.discard(follower)
        text += follower[overlap:]
        current = follower
    for node in nodes:
        if len(node.label) > INLINE_LABEL:
            node.label_field = text.find(node.label)
        else:
            node.label_field = int.from_bytes(node.label.encode(), "little")
    return text


def check_limits(nodes, text):
    if len(nodes) > NODE_LIMIT:
        raise ListError(0, f"{len(nodes)} nodes do not fit the table's 16-bit indices")



def flags(node):
    names = [name for name, on in (("kRule", node.is_rule), ("kException", node.is_exception),
                                   ("kWildcard", node.has_wildcard), ("kLeaf", not node.children))
             if on]
    return " | ".join(names) or "0"


def cpp_string(text, width=96):
    return "\n".join(f'    "{text[i:i + width]}"' for i in range(0, len(text), width)) or '    ""'


def table_source(rules, nodes, buckets, bucket_bits, seed, text, namespace, revision, source_name):
    rows = "\n".join(f"    {{{n.parent}, {len(n.label)}, {flags(n)}, {n.label_field}}},"
                     for n in nodes)
    bucket_rows = "\n".join("    " + ", ".join(str(b) for b in buckets[k:k + 12]) + ","
                             for k in range(0, len(buckets), 12))
    return f"""\
// Generated by generate_table.py from {source_name} (revision {revision}). DO NOT EDIT.
// {len(rules)} rules, {len(nodes)} nodes, {len(buckets)} buckets, {len(text)} bytes of label text.
#include <cstdint>
#include <iterator>

#include "rule_table.hpp"

namespace {namespace} {{
namespace {{

using public_suffix::Node;
using enum public_suffix::NodeFlag;

constexpr char kLabels[] =
{cpp_string(text)}
    "\\0\\0\\0\\0\\0\\0\\0";  // and the literal's own: eight zero bytes to read words past the end

constexpr Node kNodes[] = {{
{rows}
}};

constexpr std::uint16_t kBuckets[] = {{
{bucket_rows}
}};

static_assert(std::size(kNodes) <= public_suffix::kNodeLimit);

}}  // namespace

extern const public_suffix::RuleTable kRules;
const public_suffix::RuleTable kRules{{
    kLabels, kNodes, kBuckets, {len(nodes)}, {len(buckets)}, {64 - bucket_bits}, {seed},
    {len(text)}, {len(rules)}, "{revision}"}};

}}  // namespace {namespace}
"""


def rules_source(rules, namespace, source_name):
    # The sv suffix hands the compiler each length: ten thousand constexpr
    # strlen calls would cost it minutes.
    rows = "\n".join(f'    {{"{rule.text()}"sv, "{rule.written}"sv}},' for rule in rules)
    return f"""\
// Generated by generate_table.py from {source_name}. DO NOT EDIT.
// The rules as text, for tests that match names the slow way: each in the
// form the table holds ("xn--" labels) and as the list writes it.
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


def list_revision(path, data):
    """The revision the list states in its header, else a date in its file name."""
    for line in data.decode("utf-8", "replace").splitlines()[:50]:
        match = re.match(r"//\s*VERSION:\s*(\S+)", line)
        if match:
            return match.group(1)
    name = path.replace("\\", "/").rsplit("/", 1)[-1]
    match = re.search(r"(\d{4})-?(\d{2})(?:-?(\d{2}))?", name)
    if match:
        return "-".join(part for part in match.groups() if part)
    return "unknown"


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
    parser.add_argument("--revision", help="revision to record (default: from the list)")
    parser.add_argument("--print-revision", action="store_true",
                        help="print the revision the list states, and stop")
    parser.add_argument("--print-rules", action="store_true",
                        help="check the list, print its rules one a line, and stop")
    args = parser.parse_args(argv)

    try:
        with open(args.list, "rb") as source:
            data = source.read()
    except OSError as error:
        print(f"{args.list}: {error.strerror}", file=sys.stderr)
        return 1
    revision = args.revision or list_revision(args.list, data)
    if args.print_revision:
        print(revision)
        return 0
    try:
        rules = parse_list(data)
        if not rules:
            raise ListError(1, "the list holds no rules")
        root = build_trie(rules)
        nodes = breadth_first(root)
        text = pack_labels(nodes)
        check_limits(nodes, text)
        nodes, buckets, bucket_bits, seed = perfect_hash(nodes)
    except ListError as error:
        print(f"{args.list}:{error.line}: {error.reason}", file=sys.stderr)
        return 1
    if args.print_rules:
        print("\n".join(rule.text() for rule in rules))
        return 0
    source_name = args.list.replace("\\", "/").rsplit("/", 1)[-1]
    if args.output:
        write_if_changed(args.output, table_source(
            rules, nodes, buckets, bucket_bits, seed, text, args.namespace, revision, source_name))
    if args.rules_output:
        write_if_changed(args.rules_output, rules_source(rules, args.namespace, source_name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
