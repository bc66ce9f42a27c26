// The ASCII fold that domaincheck-batch --fold-case and the Python module
// share, against a fold of one byte at a time: every byte value at every
// place of names up to three words long, where the word-at-a-time reads
// are whole, partial or overlap the word before.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ascii_fold.hpp"

namespace {

namespace fold = public_suffix::ascii_fold;

std::string folded_bytewise(std::string_view name) {
    std::string out(name);
    for (char& byte : out) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return out;
}

// A name of `size` bytes, all `filler` but `byte` at `at`.
std::string name_with(std::size_t size, char filler, std::size_t at, char byte) {
    std::string name(size, filler);
    name[at] = byte;
    return name;
}

TEST(AsciiFold, EveryByteAtEveryPlace) {
    for (const char filler : {'a', '.', 'Z', '\x80', '\xFF', '\0', '@', '['}) {
        for (std::size_t size = 1; size <= 24; ++size) {
            for (std::size_t at = 0; at < size; ++at) {
                for (int value = 0; value < 256; ++value) {
                    const std::string name = name_with(size, filler, at, static_cast<char>(value));
                    const std::string expected = folded_bytewise(name);
                    SCOPED_TRACE(testing::Message() << "filler " << int(filler) << ", size " << size
                                                    << ", byte " << value << " at " << at);
                    ASSERT_EQ(fold::has_upper_case(name), expected != name);
                    std::string copy(size, '?');
                    ASSERT_EQ(fold::lower_copy(name, copy.data()), expected);
                    std::string in_place = name;
                    fold::lower_in_place(in_place.data(), in_place.size());
                    ASSERT_EQ(in_place, expected);
                }
            }
        }
    }
}

TEST(AsciiFold, NamesAsGiven) {
    struct Case {
        std::string_view name, folded;
    };
    const Case cases[] = {
        {"", ""},
        {"www.example.com", "www.example.com"},
        {"WWW.Example.COM", "www.example.com"},
        {"\xC3\x89" "COLE.FR", "\xC3\x89" "cole.fr"},  // É keeps its case
        {"@[`{", "@[`{"},                            // the neighbours of A-Z and a-z
        {std::string_view("A\0B", 3), std::string_view("a\0b", 3)},
    };
    for (const Case& c : cases) {
        std::string copy(c.name.size(), '?');
        EXPECT_EQ(fold::lower_copy(c.name, copy.data()), c.folded) << c.name;
        EXPECT_EQ(fold::has_upper_case(c.name), c.name != c.folded) << c.name;
    }
}

}  // namespace
