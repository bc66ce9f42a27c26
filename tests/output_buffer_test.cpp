// The output buffer: every byte appended comes out once, in order, whether a
// piece fits in what is left, fills it exactly, or must go after a flush.
// Under the sanitizers a copy past the buffer's end stops the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include "fixed_buffer.hpp"
#include "output_buffer.hpp"

namespace {

// A piece of at most kShortPiece bytes as append_short takes it, the bytes
// past it not zero (so that padding written out shows).
struct Padded {
    explicit Padded(const std::string& piece) { piece.copy(bytes, piece.size()); }
    char bytes[batch::kShortPiece] = {'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X'};
};

// What is left to read of the pipe end `fd`, which is then closed.
std::string read_and_close(int fd) {
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
        got.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return got;
}

// What `pieces`, appended to a buffer of `capacity` bytes and flushed, write;
// with `short_pieces`, those of at most kShortPiece bytes by append_short.
std::string written(std::size_t capacity, std::initializer_list<std::string> pieces, bool short_pieces = false) {
    int ends[2];
    if (pipe(ends) != 0) {
        return "no pipe";
    }
    {
        batch::OutputBuffer out(ends[1], capacity);
        for (const std::string& piece : pieces) {
            const bool short_piece = short_pieces && piece.size() <= batch::kShortPiece;
            EXPECT_TRUE(short_piece ? out.append_short(Padded(piece).bytes, piece.size()) : out.append(piece));
        }
        EXPECT_TRUE(out.flush());
        EXPECT_EQ(out.error(), 0);
    }
    close(ends[1]);
    return read_and_close(ends[0]);
}

// A buffer filled to within 16 bytes of its end, then a piece as long as a
// verdict line or a short name: one that fits with room to spare, one that
// fills it exactly, one a byte too long, and one as long as the buffer.
TEST(OutputBuffer, APieceNearTheEndOfTheBuffer) {
    for (const std::size_t capacity : {16, 17, 64, 4096}) {
        for (std::size_t left = 0; left <= 16 && left <= capacity; ++left) {
            const std::string fill(capacity - left, 'f');
            for (std::size_t size = 1; size <= 17; ++size) {
                SCOPED_TRACE("capacity " + std::to_string(capacity) + ", " + std::to_string(left) +
                             " bytes left, a piece of " + std::to_string(size));
                const std::string piece(size, 'p');
                EXPECT_EQ(written(capacity, {fill, piece, "z"}), fill + piece + "z");
                EXPECT_EQ(written(capacity, {fill, piece, "z"}, true), fill + piece + "z") << "append_short";
            }
            const std::string whole(capacity, 'w');
            EXPECT_EQ(written(capacity, {fill, whole, "z"}), fill + whole + "z");
        }
    }
}

// The fixed buffer's append_short: the pieces and nothing of their padding,
// up to its last byte (where the padding no longer fits); an append past
// the end writes nothing rather than beyond it, and what was written can be
// taken back.
TEST(FixedBuffer, ShortPiecesUpToItsEnd) {
    batch::FixedBuffer out;
    ASSERT_TRUE(out.reserve(150));
    std::string expected;
    for (std::size_t size = 0; size <= batch::kShortPiece; ++size) {
        const std::string piece(size, static_cast<char>('a' + size));
        EXPECT_TRUE(out.append_short(Padded(piece).bytes, size));
        expected += piece;
    }
    ASSERT_EQ(out.room(), 150 - expected.size());
    const std::string last(out.room(), 'z');
    EXPECT_TRUE(out.append_short(Padded(last).bytes, last.size()));
    EXPECT_EQ(out.view(), expected + last);
    EXPECT_EQ(out.room(), 0u);
    EXPECT_FALSE(out.append("x"));
    EXPECT_EQ(out.view(), expected + last);
    out.truncate(expected.size());  // a line taken back
    EXPECT_EQ(out.view(), expected);
    EXPECT_EQ(out.room(), last.size());
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// append_field: the four bytes that would break a tab-separated line, each
// as a backslash and a letter, anywhere in a field and next to each other;
// every other byte as it is. Into an output buffer small enough that the
// pieces of an escaped field fall either side of a flush, one as large as
// the field, and a fixed buffer with room for the field escaped in full.
TEST(AppendField, EscapesTabLineFeedCarriageReturnAndBackslash) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"example.com", "example.com"},
        {"a\tb", "a\\tb"},
        {"a\nb", "a\\nb"},
        {"a\rb", "a\\rb"},
        {"a\\b", "a\\\\b"},
        {"\t", "\\t"},
        {"\\", "\\\\"},
        {"\\t", "\\\\t"},  // a backslash and a t: not a tab
        {"\tx\n", "\\tx\\n"},
        {"\t\n\r\\", "\\t\\n\\r\\\\"},
        {"\\\\\r\r", "\\\\\\\\\\r\\r"},
        {std::string("a\0b\x0B\x0C\x7F \"'", 9), std::string("a\0b\x0B\x0C\x7F \"'", 9)},
        {std::string(40, '\t'), repeated("\\t", 40)},
        {std::string(100, 'a') + "\\" + std::string(100, 'b'), std::string(100, 'a') + "\\\\" + std::string(100, 'b')},
    };
    for (const auto& [field, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(field));
        EXPECT_EQ(batch::needs_escape(field), field != expected);
        for (const std::size_t capacity : {1, 3, 16, 4096}) {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            {
                batch::OutputBuffer out(ends[1], capacity);
                EXPECT_TRUE(out.append("<"));
                EXPECT_TRUE(batch::append_field(out, field));
                EXPECT_TRUE(out.append(">"));
                EXPECT_TRUE(out.flush());
            }
            close(ends[1]);
            EXPECT_EQ(read_and_close(ends[0]), "<" + expected + ">") << "capacity " << capacity;
        }
        batch::FixedBuffer fixed;
        ASSERT_TRUE(fixed.reserve(2 * field.size() + 2));
        EXPECT_TRUE(fixed.append("<"));
        EXPECT_TRUE(batch::append_field(fixed, field));
        EXPECT_TRUE(fixed.append(">"));
        EXPECT_EQ(fixed.view(), "<" + expected + ">");
    }
}

}  // namespace

// needs_escape finds a byte to escape wherever it is, in a field of any
// length up to 80 (the vector paths read whole blocks and the tail apart),
// and nothing in a field without one.
TEST(AppendField, NeedsEscapeFindsTheByteAtEveryPosition) {
    for (std::size_t size = 0; size <= 80; ++size) {
        const std::string plain(size, 'a');
        EXPECT_FALSE(batch::needs_escape(plain)) << size;
        for (std::size_t at = 0; at < size; ++at) {
            for (const char escaped : {'\t', '\n', '\r', '\\'}) {
                std::string field = plain;
                field[at] = escaped;
                EXPECT_TRUE(batch::needs_escape(field)) << size << " " << at << " " << int{escaped};
            }
        }
    }
}
