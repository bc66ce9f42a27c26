#include "unicode.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "unicode_data.hpp"

namespace public_suffix::unicode {
namespace {

// ---- UTF-8

struct ByteRange {
    unsigned char low;
    unsigned char high;
};

// The bytes a sequence that starts with lead takes after it (1 to 3), or -1
// when lead starts none: a continuation byte, C0 and C1 (only ever overlong),
// F5 to FF (past U+10FFFF).
int trail_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return -1;
}

// The bytes allowed second after lead. The narrower ranges are where the
// sequence would otherwise be overlong (E0, F0), a surrogate (ED) or past
// U+10FFFF (F4); the second byte alone decides that, so a decoder that
// stops there reports the error at the lead byte, as a strict decode does.
ByteRange second_byte_range(unsigned char lead) {
    switch (lead) {
        case 0xE0: return {0xA0, 0xBF};
        case 0xED: return {0x80, 0x9F};
        case 0xF0: return {0x90, 0xBF};
        case 0xF4: return {0x80, 0x8F};
        default: return {0x80, 0xBF};
    }
}

bool in(ByteRange range, unsigned char byte) {
    return byte >= range.low && byte <= range.high;
}

// The length of the well-formed sequence at bytes[at], or 0 when none starts there.
std::size_t sequence_length(std::string_view bytes, std::size_t at) {
    assert(at < bytes.size());
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    if (byte(0) < 0x80) return 1;
    int trail = trail_length(byte(0));
    if (trail < 0 || bytes.size() - at <= static_cast<std::size_t>(trail)) return 0;
    if (!in(second_byte_range(byte(0)), byte(1))) return 0;
    for (int i = 2; i <= trail; ++i) {
        if (!in({0x80, 0xBF}, byte(i))) return 0;
    }
    return trail + 1;
}

// The code point of the well-formed sequence of length bytes at bytes[at].
char32_t sequence_value(std::string_view bytes, std::size_t at, std::size_t length) {
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = static_cast<unsigned char>(bytes[at]) & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) {
        value = value << 6 | (static_cast<unsigned char>(bytes[at + i]) & 0x3F);
    }
    return value;
}

// What an ill-formed byte decodes to where assertions are off.
constexpr char32_t kReplacement = 0xFFFD;

void append_utf8(char32_t c, std::string& out) {
    assert(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
    auto put = [&](unsigned value) { out.push_back(static_cast<char>(value)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | c >> 6);
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | c >> 12);
        put(0x80 | (c >> 6 & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | c >> 18);
        put(0x80 | (c >> 12 & 0x3F));
        put(0x80 | (c >> 6 & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

// ---- Table lookups

// The range of table that holds c, or nullptr.
template <typename Range>
const Range* range_holding(const tables::Table<Range>& table, char32_t c) {
    auto after = std::upper_bound(table.begin(), table.end(), c,
                                  [](char32_t code, const Range& range) { return code < range.first; });
    if (after == table.begin() || (after - 1)->last < c) return nullptr;
    return after - 1;
}

int combining_class(char32_t c) {
    const tables::ClassRange* range = range_holding(tables::kCombiningClass, c);
    return range ? range->combining_class : 0;
}

// ---- Normalization

// Hangul syllables decompose and compose by arithmetic: a syllable is
// (L * kVowels + V) * kTrailers + T past kSyllableBase, where T = 0 means no
// trailing consonant, and its jamo are L, V and T past their bases.
constexpr char32_t kSyllableBase = 0xAC00;
constexpr char32_t kLeadingBase = 0x1100;
constexpr char32_t kVowelBase = 0x1161;
constexpr char32_t kTrailingBase = 0x11A7;
constexpr char32_t kLeadings = 19;
constexpr char32_t kVowels = 21;
constexpr char32_t kTrailers = 28;
constexpr char32_t kSyllables = kLeadings * kVowels * kTrailers;

bool is_syllable(char32_t c) {
    return c >= kSyllableBase && c < kSyllableBase + kSyllables;
}

void append_syllable_jamo(char32_t syllable, std::u32string& out) {
    char32_t index = syllable - kSyllableBase;
    out.push_back(kLeadingBase + index / (kVowels * kTrailers));
    out.push_back(kVowelBase + index / kTrailers % kVowels);
    if (index % kTrailers != 0) out.push_back(kTrailingBase + index % kTrailers);
}

// The syllable that leading and vowel jamo, or a syllable without a trailing
// consonant and a trailing jamo, make; 0 for any other pair.
char32_t compose_hangul(char32_t first, char32_t second) {
    if (first >= kLeadingBase && first < kLeadingBase + kLeadings &&
        second >= kVowelBase && second < kVowelBase + kVowels) {
        return kSyllableBase + ((first - kLeadingBase) * kVowels + (second - kVowelBase)) * kTrailers;
    }
    if (is_syllable(first) && (first - kSyllableBase) % kTrailers == 0 &&
        second > kTrailingBase && second < kTrailingBase + kTrailers) {
        return first + (second - kTrailingBase);
    }
    return 0;
}

// Appends the full canonical decomposition of c: the mappings apply again
// to what they map to.
void append_decomposition(char32_t c, std::u32string& out) {
    if (is_syllable(c)) {
        append_syllable_jamo(c, out);
        return;
    }
    const tables::Decomposition* end = tables::kDecomposition.end();
    const tables::Decomposition* found = std::lower_bound(
        tables::kDecomposition.begin(), end, c,
        [](const tables::Decomposition& entry, char32_t code) { return entry.code < code; });
    if (found == end || found->code != c) {
        out.push_back(c);
        return;
    }
    append_decomposition(found->first, out);
    if (found->second != 0) append_decomposition(found->second, out);
}

// Sorts every run of combining marks (non-zero classes) by class, keeping
// the order of marks of one class: a stable insertion sort, since the runs
// are short.
void put_in_canonical_order(std::u32string& text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        char32_t mark = text[i];
        int moving = combining_class(mark);
        std::size_t j = i;
        for (; moving != 0 && j > 0 && combining_class(text[j - 1]) > moving; --j) {
            text[j] = text[j - 1];
        }
        text[j] = mark;
    }
}

// The character that first and second compose to, or 0.
char32_t compose(char32_t first, char32_t second) {
    if (char32_t syllable = compose_hangul(first, second)) return syllable;
    const tables::Composition* end = tables::kComposition.end();
    const tables::Composition* found = std::lower_bound(
        tables::kComposition.begin(), end, std::pair{first, second},
        [](const tables::Composition& entry, std::pair<char32_t, char32_t> pair) {
            return std::pair{entry.first, entry.second} < pair;
        });
    return found != end && found->first == first && found->second == second ? found->composite : 0;
}

// Composes decomposed text, which is in canonical order, in place. A
// character joins the last starter when it follows it directly, or when it
// is a mark and nothing left between them blocks it: no starter, no mark of
// its class or higher (in canonical order the last mark left is the highest).
void compose_in_place(std::u32string& text) {
    std::size_t starter = std::u32string::npos;
    int last_class = 0;  // of the last character kept
    std::size_t kept = 0;
    for (char32_t c : text) {
        int c_class = combining_class(c);
        bool unblocked = starter != std::u32string::npos && (last_class == 0 || last_class < c_class);
        if (char32_t composite = unblocked ? compose(text[starter], c) : 0) {
            text[starter] = composite;
            continue;
        }
        if (c_class == 0) starter = kept;
        last_class = c_class;
        text[kept++] = c;
    }
    text.resize(kept);
}

// ---- Punycode

constexpr std::uint64_t kBase = 36;
constexpr std::uint64_t kTMin = 1;
constexpr std::uint64_t kTMax = 26;
constexpr std::uint64_t kSkew = 38;
constexpr std::uint64_t kDamp = 700;
constexpr std::uint64_t kInitialBias = 72;
constexpr char32_t kInitialCode = 0x80;

char digit(std::uint64_t value) {
    assert(value < kBase);
    return static_cast<char>(value < 26 ? 'a' + value : '0' + (value - 26));
}

// Appends delta as a variable-length integer whose thresholds follow bias.
void append_delta(std::uint64_t delta, std::uint64_t bias, std::string& out) {
    for (std::uint64_t k = kBase;; k += kBase) {
        std::uint64_t threshold = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
        if (delta < threshold) break;
        out.push_back(digit(threshold + (delta - threshold) % (kBase - threshold)));
        delta = (delta - threshold) / (kBase - threshold);
    }
    out.push_back(digit(delta));
}

// The bias for the next delta, after delta was written with points code
// points now in the output.
std::uint64_t adapt(std::uint64_t delta, std::uint64_t points, bool first) {
    delta /= first ? kDamp : 2;
    delta += delta / points;
    std::uint64_t k = 0;
    for (; delta > (kBase - kTMin) * kTMax / 2; k += kBase) delta /= kBase - kTMin;
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// The smallest code point of label that is at least floor; label holds one.
char32_t smallest_from(std::u32string_view label, char32_t floor) {
    char32_t smallest = 0x10FFFF + 1;
    for (char32_t c : label) {
        if (c >= floor && c < smallest) smallest = c;
    }
    assert(smallest <= 0x10FFFF);
    return smallest;
}

}  // namespace

std::string_view database_version() {
    return tables::kVersion;
}

std::size_t first_invalid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = sequence_length(bytes, at);
        if (length == 0) return at;
        at += length;
    }
    return std::string_view::npos;
}

std::u32string decode_utf8(std::string_view valid_bytes) {
    std::u32string text;
    for (std::size_t at = 0; at < valid_bytes.size();) {
        std::size_t length = sequence_length(valid_bytes, at);
        assert(length != 0 && "decode_utf8 takes valid UTF-8");
        text.push_back(length != 0 ? sequence_value(valid_bytes, at, length) : kReplacement);
        at += length != 0 ? length : 1;
    }
    return text;
}

std::string encode_utf8(std::u32string_view text) {
    std::string bytes;
    for (char32_t c : text) append_utf8(c, bytes);
    return bytes;
}

bool is_format(char32_t c) {
    return range_holding(tables::kFormat, c) != nullptr;
}

bool is_space(char32_t c) {
    return range_holding(tables::kSpace, c) != nullptr;
}

bool is_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool changes_when_lowered(char32_t c) {
    const tables::SteppedRange* range = range_holding(tables::kLowerChanges, c);
    return range && (c - range->first) % range->step == 0;
}

std::u32string to_nfc(std::u32string_view text) {
    std::u32string result;
    for (char32_t c : text) append_decomposition(c, result);
    put_in_canonical_order(result);
    compose_in_place(result);
    return result;
}

bool is_nfc(std::u32string_view text) {
    return to_nfc(text) == text;
}

std::string punycode(std::u32string_view label) {
    std::string out;
    for (char32_t c : label) {
        if (c < kInitialCode) out.push_back(static_cast<char>(c));
    }
    const std::uint64_t basic = out.size();
    if (basic > 0) out.push_back('-');
    // 64 bits hold any delta of a label shorter than 2^40 code points.
    std::uint64_t handled = basic, delta = 0, bias = kInitialBias;
    for (char32_t code = kInitialCode; handled < label.size(); ++code, ++delta) {
        char32_t next = smallest_from(label, code);
        delta += (next - code) * (handled + 1);
        code = next;
        for (char32_t c : label) {
            if (c < code) ++delta;
            if (c != code) continue;
            append_delta(delta, bias, out);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
    }
    return out;
}

}  // namespace public_suffix::unicode
