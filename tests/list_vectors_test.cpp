// The list project's own test vectors (tests/data/test_psl.txt), each a line
// checkPublicSuffix('name', 'registrable domain') or (..., null), through
// the lookup and the compiled-in list.
//
// The vectors were written for lookups that normalise a name first: they
// fold case and convert internationalised labels to their xn-- form. This
// lookup does neither, so:
//  - a name with upper-case ASCII is judged after folding it to lower case;
//  - a name whose result depends on converting a Unicode label is listed in
//    kNeedsConversion, and the test checks that converting is indeed what
//    its result needs: judged byte for byte, it gives another answer. The
//    same names in xn-- form follow in the file and are judged as they stand;
//  - the null input has no counterpart in an API that takes a string_view.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "public_suffix/public_suffix.hpp"

namespace {

struct Vector {
    int line;
    std::optional<std::string> name;    // null: no name at all
    std::optional<std::string> domain;  // null: no registrable domain
};

std::vector<Vector> read_vectors() {
    std::ifstream in(PSL_TEST_VECTORS);
    EXPECT_TRUE(in) << "cannot read " << PSL_TEST_VECTORS;
    const std::regex call(R"(^checkPublicSuffix\((null|'([^']*)'), (null|'([^']*)')\);\s*$)");
    std::vector<Vector> vectors;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text.starts_with("//")) {
            continue;
        }
        std::smatch match;
        EXPECT_TRUE(std::regex_match(text, match, call)) << "line " << line << ": " << text;
        Vector vector{line, std::nullopt, std::nullopt};
        if (match[1] != "null") {
            vector.name = match[2];
        }
        if (match[3] != "null") {
            vector.domain = match[4];
        }
        vectors.push_back(vector);
    }
    return vectors;
}

// The names whose registrable domain depends on a Unicode label matching a
// rule the list holds in xn-- form: 公司.cn is xn--55qx5d.cn there, below
// cn. (The names under 中国, xn--fiqs8s, hold too as they stand: a top-level
// label that matches no rule is the suffix by the default rule, with the
// same result.)
const std::set<std::string, std::less<>> kNeedsConversion = {
    "食狮.公司.cn",
    "www.食狮.公司.cn",
    "shishi.公司.cn",
    "公司.cn",
};

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

std::optional<std::string> lookup(std::string_view name) {
    const auto domain = public_suffix::registrable_domain(name);
    return domain ? std::optional<std::string>(*domain) : std::nullopt;
}

TEST(ListVectors, HoldWhereTheyApplyToByteExactJudging) {
    const std::vector<Vector> vectors = read_vectors();
    ASSERT_GE(vectors.size(), 70u);
    std::size_t judged = 0;
    std::size_t folded = 0;
    std::set<std::string, std::less<>> conversions_seen;
    for (const Vector& vector : vectors) {
        SCOPED_TRACE("test_psl.txt line " + std::to_string(vector.line));
        if (!vector.name) {
            continue;  // the null input
        }
        const std::string& name = *vector.name;
        if (kNeedsConversion.contains(name)) {
            conversions_seen.insert(name);
            EXPECT_NE(lookup(name), vector.domain)
                << name << " is listed as needing conversion, but gives the vector's result as it stands";
            continue;
        }
        const std::string lower = ascii_lower(name);
        folded += lower != name;
        EXPECT_EQ(lookup(lower), vector.domain) << name;
        ++judged;
    }
    EXPECT_EQ(conversions_seen.size(), kNeedsConversion.size()) << "a listed name is no longer in the file";
    EXPECT_EQ(folded, 3u);  // COM, example.COM, WwW.example.COM
    EXPECT_EQ(judged + kNeedsConversion.size() + 1, vectors.size());
}

}  // namespace
