// What the list compiler needs to know of Unicode: where UTF-8 breaks, the
// character classes a rule may not hold, whether a label is lower case and in
// normal form C, and a label's Punycode. Each function answers as Python's
// bytes, str and unicodedata do, which the compiler was first written with,
// given the same version of the Unicode Character Database: the one
// unicode_data.cpp was made from (database_version()). Internal: never
// installed.
#ifndef PUBLIC_SUFFIX_UNICODE_HPP
#define PUBLIC_SUFFIX_UNICODE_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace public_suffix::unicode {

// The version of the Unicode Character Database the tables hold ("15.0.0").
std::string_view database_version();

// The offset of the first byte that does not begin a well-formed UTF-8
// sequence, the error start of a strict decode; npos when all of it decodes.
// A sequence is ill-formed when it is overlong, encodes a surrogate or a
// value past U+10FFFF, is cut short, or starts with a continuation byte.
//   "abc"                -> npos
//   "a\xC3\xBC"          -> npos       (U+00FC)
//   "\xC0\x80"           -> 0          (overlong U+0000)
//   "ab\xED\xA0\x80"     -> 2          (surrogate U+D800)
//   "\xF4\x90\x80\x80"   -> 0          (past U+10FFFF)
//   "a\xE2\x82"          -> 1          (cut short)
//   "\x80"               -> 0          (stray continuation byte)
std::size_t first_invalid_utf8(std::string_view bytes);

// The code points of valid_bytes, for which first_invalid_utf8 is npos (a
// build without assertions decodes a byte that starts no sequence to U+FFFD).
//   "b\xC3\xBC" -> U"bü"
std::u32string decode_utf8(std::string_view valid_bytes);

// The UTF-8 encoding of text, which holds no surrogate and nothing past
// U+10FFFF.
//   U"bü" -> "b\xC3\xBC"
std::string encode_utf8(std::u32string_view text);

// Whether c is of general category Cf, a format character: one that shows
// nothing, or nothing of its own.
//   U+00AD soft hyphen      -> true
//   U+200B zero width space -> true
//   U+FEFF byte order mark  -> true
//   U+0020, U+0301          -> false
bool is_format(char32_t c);

// Whether c is white space as str.isspace() and the regular expression \s
// take it: general category Zs, or bidirectional class WS, B or S.
//   U+0009, U+0085, U+00A0, U+1680, U+3000 -> true
//   U+001C (bidirectional class B)         -> true
//   U+200B (a format character)            -> false
bool is_space(char32_t c);

// Whether c is a C0 or C1 control character, U+0000-001F or U+007F-009F.
//   U+001F, U+007F, U+0085 -> true
//   U+0020, U+00A0         -> false
bool is_control(char32_t c);

// Whether the full lower-case mapping of c is other than c itself.
//   'A', U+00C0, U+03A3 capital sigma        -> true
//   U+0130 capital I with dot (-> i U+0307)  -> true
//   'a', U+00DF sharp s, U+03C2 final sigma  -> false
//   '1', U+4E00 (uncased)                    -> false
bool changes_when_lowered(char32_t c);

// The canonical composition (normal form C) of text: its canonical
// decomposition, combining marks in canonical order, composed again but for
// the composition exclusions.
//   U"A\u030A"         -> U"\u00C5"
//   U"\u212B" angstrom -> U"\u00C5"          (a singleton)
//   U"\u0958"          -> U"\u0915\u093C"    (an exclusion)
//   U"\u1100\u1161"    -> U"\uAC00"          (Hangul)
std::u32string to_nfc(std::u32string_view text);

// Whether text is in normal form C: to_nfc(text) == text.
//   U"\u00E9", U"e"       -> true
//   U"e\u0301"            -> false
//   U"a\u0301\u0328"      -> false   (marks out of canonical order)
bool is_nfc(std::u32string_view text);

// The Punycode of label, whose code points are at most U+10FFFF (Bootstring
// with Punycode's parameters, RFC 3492): its basic code points (below U+0080)
// as they are, a '-' after them if there are any, then the deltas that
// insert the others. No letter's case is changed or annotated.
//   U"bücher" -> "bcher-kva"
//   U"公司"   -> "55qx5d"
//   U"abc"    -> "abc-"
//   U""       -> ""
std::string punycode(std::u32string_view label);

}  // namespace public_suffix::unicode

#endif
