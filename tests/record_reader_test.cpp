// The record reader: the same records whatever blocks the stream comes in.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record_reader.hpp"

namespace {

using Records = std::vector<std::string>;

// What the reader gives for `input` handed over in blocks of `block_size`
// bytes (0: all in one block).
Records split(batch::RecordReader& reader, std::string_view input, std::size_t block_size) {
    Records records;
    do {
        const std::size_t size = block_size == 0 ? input.size() : std::min(block_size, input.size());
        reader.feed(input.substr(0, size));
        input.remove_prefix(size);
        while (const auto record = reader.next()) {
            records.emplace_back(*record);
        }
    } while (!input.empty());
    if (const auto last = reader.finish()) {
        records.emplace_back(*last);
    }
    return records;
}

Records split(std::string_view input, char delimiter, std::size_t block_size) {
    batch::RecordReader reader(delimiter);
    return split(reader, input, block_size);
}

// The records the obvious way: cut at every delimiter; a last record only if
// something follows the last delimiter.
Records split_whole(std::string_view input, char delimiter) {
    Records records;
    while (!input.empty()) {
        const std::size_t end = std::min(input.find(delimiter), input.size());
        records.emplace_back(input.substr(0, end));
        input.remove_prefix(std::min(end + 1, input.size()));
    }
    return records;
}

// Block sizes around the reader's 64-byte search chunks, one byte at a time,
// and the whole input at once.
constexpr std::size_t kBlockSizes[] = {0, 1, 2, 3, 7, 63, 64, 65, 127, 128, 129, 1000};

struct Case {
    std::string input;
    char delimiter;
    Records records;
};

TEST(RecordReader, SameRecordsForEveryBlockSize) {
    const std::string long_record(200, 'x');
    const std::string at_chunk_end(63, 'y');
    const Case cases[] = {
        {"", '\n', {}},
        {"a", '\n', {"a"}},
        {"a\n", '\n', {"a"}},
        {"\n", '\n', {""}},
        {"\n\n", '\n', {"", ""}},
        {"a\nb", '\n', {"a", "b"}},
        {"a\r\n b \n\nc", '\n', {"a\r", " b ", "", "c"}},
        {std::string("a\0b\nc\0", 6), '\n', {std::string("a\0b", 3), std::string("c\0", 2)}},
        {std::string("a\nb\0c\0\0", 7), '\0', {"a\nb", "c", ""}},
        {long_record + "\n" + long_record, '\n', {long_record, long_record}},
        {at_chunk_end + "\n" + at_chunk_end + "z\n", '\n', {at_chunk_end, at_chunk_end + "z"}},
    };
    for (const Case& c : cases) {
        for (const std::size_t block_size : kBlockSizes) {
            EXPECT_EQ(split(c.input, c.delimiter, block_size), c.records)
                << "block size " << block_size << ", input \"" << c.input << '"';
        }
    }
}

// A stream of up to 399 bytes, each one of `bytes`.
std::string random_stream(std::mt19937& random, std::string_view bytes) {
    std::string input(random() % 400, 'a');
    for (char& byte : input) {
        byte = bytes[random() % bytes.size()];
    }
    return input;
}

// What `reader` gives for `input` handed over in blocks of random sizes up to
// 149 bytes, where `take` moves each block's records into the list.
template <typename Take>
Records split_randomly(batch::RecordReader& reader, std::string_view input, std::mt19937& random, Take take) {
    Records records;
    while (!input.empty()) {
        const std::size_t size = std::min<std::size_t>(random() % 150, input.size());
        reader.feed(input.substr(0, size));
        input.remove_prefix(size);
        take(records);
    }
    if (const auto last = reader.finish()) {
        records.emplace_back(*last);
    }
    return records;
}

TEST(RecordReader, RandomStreamsInRandomBlocks) {
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        const std::string input = random_stream(random, std::string_view("ab\n\0.", 5));
        const char delimiter = round % 2 == 0 ? '\n' : '\0';
        batch::RecordReader reader(delimiter);
        const Records records = split_randomly(reader, input, random, [&](Records& into) {
            while (const auto record = reader.next()) {
                into.emplace_back(*record);
            }
        });
        ASSERT_EQ(records, split_whole(input, delimiter)) << "round " << round;
    }
}

// next_records: the same records as next(), each call's all valid at once
// until the next call, whatever the room given.
TEST(RecordReader, ManyAtATimeInRandomBlocks) {
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        const std::string input = random_stream(random, "ab\n.");
        batch::RecordReader reader('\n');
        std::string_view out[300];
        const Records records = split_randomly(reader, input, random, [&](Records& into) {
            while (const std::size_t count = reader.next_records(std::span(out).first(1 + random() % 300))) {
                into.insert(into.end(), out, out + count);  // read after the whole call
            }
        });
        ASSERT_EQ(records, split_whole(input, '\n')) << "round " << round;
    }
}

// A record that spans blocks comes alone: it is the one that may need
// memory, and the carry buffer it lives in is reused for the next.
TEST(RecordReader, ManyAtATimeGivesACarriedRecordAlone) {
    batch::RecordReader reader('\n');
    std::string_view out[8];
    reader.feed("a\nb\nc");
    ASSERT_EQ(reader.next_records(out), 2u);
    EXPECT_EQ(out[0], "a");
    EXPECT_EQ(out[1], "b");
    EXPECT_EQ(reader.next_records(out), 0u);  // "c" is carried
    reader.feed("d\ne\nf\ng");
    ASSERT_EQ(reader.next_records(out), 1u);
    EXPECT_EQ(out[0], "cd");
    ASSERT_EQ(reader.next_records(out), 2u);
    EXPECT_EQ(out[0], "e");
    EXPECT_EQ(out[1], "f");
    EXPECT_EQ(reader.next_records(out), 0u);
    EXPECT_EQ(reader.finish(), "g");
}

TEST(RecordReader, StartsAfreshAfterFinish) {
    batch::RecordReader reader('\n');
    EXPECT_EQ(split(reader, "a\nb", 1), (Records{"a", "b"}));
    EXPECT_EQ(split(reader, "c\nd\n", 1), (Records{"c", "d"}));
    EXPECT_EQ(split(reader, "", 0), Records{});
}

// What the batch command does when a record cannot be carried (out of
// memory): drop the stream wherever it is, carried record and unread block
// alike, and read the next one from its start.
TEST(RecordReader, StartsAfreshAfterAbandon) {
    batch::RecordReader reader('\n');
    reader.feed("a\nb\ncarried");
    EXPECT_EQ(reader.next(), "a");
    reader.abandon();  // in the middle of a block
    EXPECT_EQ(split(reader, "x\ny", 0), (Records{"x", "y"}));
    reader.feed("a\nbc");
    EXPECT_EQ(reader.next(), "a");
    EXPECT_EQ(reader.next(), std::nullopt);  // "bc" is carried
    reader.abandon();
    EXPECT_EQ(split(reader, "x\ny", 0), (Records{"x", "y"}));
}

TEST(RecordReader, KeepsARecordOfSixteenMebibytesWhole) {
    const std::string record = std::string(16 << 20, 'q') + ".example.com";
    const Records records = split("a\n" + record + "\nb", '\n', 256 * 1024);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], "a");
    EXPECT_TRUE(records[1] == record) << "a record of " << records[1].size() << " bytes";
    EXPECT_EQ(records[2], "b");
}

}  // namespace
