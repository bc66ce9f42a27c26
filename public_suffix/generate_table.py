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
    labels  every distinct label, in one text where labels overlap: a label
            inside another is not written again, and each label written
            starts with as much of the end of the one before as it can.
    nodes   a trie read from the right. nodes[0] is the root; the children of
            a node are contiguous (breadth-first order) and sorted by label
            length, then bytes, so a lookup can binary-search them and
            compare bytes only for labels of the right length. Each node packs into
            64 bits:
              label_offset 20 bits  label_length 6 bits  three rule flags
              first_child  18 bits  child_count 14 bits
            The script stops if a list would not fit, and the C++ file checks
            the widths again with static_assert.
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
LIMITS = {  # field: bits, from rule_table.hpp
    "label_offset": 20,
    "label_length": 6,
    "first_child": 18,
    "child_count": 14,
}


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
        self.index = self.label_offset = 0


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
    """Children in the order the lookup searches them: by length, then bytes."""
    return [node.children[k] for k in sorted(node.children, key=lambda s: (len(s), s.encode()))]


def breadth_first(root):
    order, queue = [root], collections.deque([root])
    while queue:
        node = queue.popleft()
        for child in sorted_children(node):
            child.index = len(order)
            order.append(child)
            queue.append(child)
    return order


def pack_labels(nodes):
    """One text holding every label, as short as a greedy merge makes it.

    A label that occurs inside a longer one is not written at all; the rest are
    chained so that each overlaps the end of the one before it as far as it can.
    """
    by_length = sorted({n.label for n in nodes if n.label}, key=lambda s: (-len(s), s))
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
        node.label_offset = text.find(node.label) if node.label else 0
    return text


def check_limits(nodes, text):
    largest = {
        "label_offset": len(text),
        "label_length": max(len(n.label) for n in nodes),
        "first_child": len(nodes),
        "child_count": max(len(n.children) for n in nodes),
    }
    for field, value in largest.items():
        if value >= 1 << LIMITS[field]:
            raise ListError(0, f"{field} needs {value.bit_length()} bits, "
                               f"the table has {LIMITS[field]}")


def first_child(node):
    return min((c.index for c in node.children.values()), default=0)


def cpp_string(text, width=96):
    return "\n".join(f'    "{text[i:i + width]}"' for i in range(0, len(text), width)) or '    ""'


def table_source(rules, nodes, text, namespace, revision, source_name):
    rows = []
    for n in nodes:
        rows.append(f"    {{{n.label_offset}, {len(n.label)}, {int(n.is_rule)}, "
                    f"{int(n.is_exception)}, {int(n.has_wildcard)}, "
                    f"{first_child(n)}, {len(n.children)}}},")
    largest_child = max(len(n.children) for n in nodes)
    return f"""\
// Generated by generate_table.py from {source_name} (revision {revision}). DO NOT EDIT.
// {len(rules)} rules, {len(nodes)} nodes, {len(text)} bytes of label text.
#include <iterator>

#include "public_suffix/rule_table.hpp"

namespace {namespace} {{
namespace {{

using public_suffix::Node;

constexpr char kLabels[] =
{cpp_string(text)};

constexpr Node kNodes[] = {{
{chr(10).join(rows)}
}};

static_assert(sizeof(kLabels) - 1 < (1u << public_suffix::kLabelOffsetBits));
static_assert(std::size(kNodes) < (1u << public_suffix::kFirstChildBits));
static_assert({largest_child} < (1u << public_suffix::kChildCountBits));

}}  // namespace

extern const public_suffix::RuleTable kRules;
const public_suffix::RuleTable kRules{{
    kLabels, kNodes, {len(nodes)}, {len(rules)}, {len(text)}, "{revision}"}};

}}  // namespace {namespace}
"""


def rules_source(rules, namespace, source_name):
    rows = "\n".join(f'    {{"{rule.text()}", "{rule.written}"}},' for rule in rules)
    return f"""\
// Generated by generate_table.py from {source_name}. DO NOT EDIT.
// The rules as text, for tests that match names the slow way: each in the
// form the table holds ("xn--" labels) and as the list writes it.
#include <cstddef>
#include <string_view>

#include "rule_texts.hpp"

namespace {namespace} {{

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
    except ListError as error:
        print(f"{args.list}:{error.line}: {error.reason}", file=sys.stderr)
        return 1
    if args.print_rules:
        print("\n".join(rule.text() for rule in rules))
        return 0
    source_name = args.list.replace("\\", "/").rsplit("/", 1)[-1]
    if args.output:
        write_if_changed(args.output, table_source(
            rules, nodes, text, args.namespace, revision, source_name))
    if args.rules_output:
        write_if_changed(args.rules_output, rules_source(rules, args.namespace, source_name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
