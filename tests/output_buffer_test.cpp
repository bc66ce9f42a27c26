// The output buffer: every byte appended comes out once, in order, whether a
// piece fits in what is left, fills it exactly, or must go after a flush.
// Under the sanitizers a copy past the buffer's end stops the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include "output_buffer.hpp"

namespace {

// What `pieces`, appended to a buffer of `capacity` bytes and flushed, write.
std::string written(std::size_t capacity, std::initializer_list<std::string> pieces) {
    int ends[2];
    if (pipe(ends) != 0) {
        return "no pipe";
    }
    {
        batch::OutputBuffer out(ends[1], capacity);
        for (const std::string& piece : pieces) {
            EXPECT_TRUE(out.append(piece));
        }
        EXPECT_TRUE(out.flush());
        EXPECT_EQ(out.error(), 0);
    }
    close(ends[1]);
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
        got.append(chunk, static_cast<std::size_t>(n));
    }
    close(ends[0]);
    return got;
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
            }
            const std::string whole(capacity, 'w');
            EXPECT_EQ(written(capacity, {fill, whole, "z"}), fill + whole + "z");
        }
    }
}

}  // namespace
