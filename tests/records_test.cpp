// How domaincheck-batch cuts its input: the splitter of a block of whole
// records, and the reader that makes those blocks from an operand read in
// pieces of any size, through a pipeline that records what it is given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch_support.hpp"
#include "input.hpp"
#include "pipeline.hpp"
#include "records.hpp"

namespace {

using Records = std::vector<std::string>;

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

// What the splitter gives for `block`, taking `room` records a call.
Records split(std::string_view block, char delimiter, std::size_t room) {
    batch::RecordSplitter splitter(block, delimiter);
    std::vector<std::string_view> out(room);
    Records records;
    while (const std::size_t count = splitter.next(out)) {
        EXPECT_LE(count, room);
        records.insert(records.end(), out.begin(), out.begin() + static_cast<long>(count));
        const std::string_view last = out[count - 1];
        EXPECT_EQ(splitter.offset(), static_cast<std::size_t>(last.data() + last.size() - block.data()) + 1);
    }
    return records;
}

TEST(RecordSplitter, RecordsOfEveryLengthAroundItsChunks) {
    const std::string at_chunk_end(63, 'y');
    const std::pair<std::string, char> cases[] = {
        {"", '\n'},
        {"\n", '\n'},
        {"\n\n", '\n'},
        {"a\r\n b \n\nc\n", '\n'},
        {std::string("a\0b\nc\0\n", 7), '\n'},
        {std::string("a\nb\0c\0\0", 7), '\0'},
        {std::string(200, 'x') + "\n" + std::string(200, 'x') + "\n", '\n'},
        {at_chunk_end + "\n" + at_chunk_end + "z\n", '\n'},
        {std::string(64, '\n'), '\n'},
        {std::string(129, 'q') + "\n", '\n'},
    };
    for (const auto& [block, delimiter] : cases) {
        for (const std::size_t room : {1, 2, 3, 64, 300}) {
            EXPECT_EQ(split(block, delimiter, room), split_whole(block, delimiter))
                << testing::PrintToString(block) << ", " << room << " a call";
        }
    }
}

TEST(RecordSplitter, RandomBlocks) {
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        const char delimiter = round % 2 == 0 ? '\n' : '\0';
        std::string block(random() % 400, 'a');
        for (char& byte : block) {
            byte = std::string_view("ab\n\0.", 5)[random() % 5];
        }
        block += delimiter;
        ASSERT_EQ(split(block, delimiter, 1 + random() % 70), split_whole(block, delimiter)) << "round " << round;
    }
}

// A pipeline on one thread with one block, as the command's, that keeps a
// copy of what each submitted block held.
class RecordingPipeline final : public batch::Pipeline {
public:
    struct Submitted {
        batch::Block::Kind kind;
        std::size_t stream;
        std::string bytes;
        std::size_t capacity;
        int error;
    };

    RecordingPipeline() { EXPECT_TRUE(block_.input.resize(batch::kBlockInput, 0)); }

    batch::Block* acquire() override { return &block_; }
    void submit() override {
        submitted.push_back({block_.kind, block_.stream, std::string(block_.input.data(), block_.size),
                             block_.input.capacity(), block_.error});
        block_.size = 0;
    }
    void flush() override { ++flushes; }
    void drain() override {}
    bool stopped() override { return false; }
    bool wait_for_input(int) override { return true; }
    Pipeline* fall_back() override { return nullptr; }

    std::vector<Submitted> submitted;
    int flushes = 0;

private:
    batch::Block block_;
};

class OperandReading : public batch_support::WithFiles {
protected:

    // What the reader hands on for the files, read `read_size` bytes at a time.
    static std::vector<RecordingPipeline::Submitted> blocks(const std::vector<std::string>& files,
                                                             std::size_t read_size, char delimiter = '\n') {
        batch::Options options;
        options.delimiter = delimiter;
        for (const std::string& each : files) {
            options.files.push_back(each.c_str());
        }
        RecordingPipeline recording;
        batch::Pipeline* pipeline = &recording;
        batch::read_operands(options, pipeline, read_size);
        EXPECT_EQ(pipeline, &recording);
        return recording.submitted;
    }
};

// Each block is whole records, its last one ending with the delimiter; all
// the blocks of a file are the file, with a delimiter after an unfinished
// last record; whatever the size of the reads.
TEST_F(OperandReading, BlocksOfWholeRecordsWhateverTheReads) {
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        const char delimiter = round % 3 == 0 ? '\0' : '\n';
        std::string contents(random() % 2000, 'a');
        for (char& byte : contents) {
            byte = std::string_view("ab\n\0.", 5)[random() % 5];
        }
        const std::string path = file("f", contents);
        const std::size_t read_size = 1 + random() % 200;
        std::string joined;
        for (const auto& block : blocks({path}, read_size, delimiter)) {
            ASSERT_EQ(block.kind, batch::Block::Kind::kRecords);
            ASSERT_FALSE(block.bytes.empty());
            ASSERT_EQ(block.bytes.back(), delimiter);
            joined += block.bytes;
        }
        if (!contents.empty() && contents.back() != delimiter) {
            contents += delimiter;
        }
        ASSERT_EQ(joined, contents) << "round " << round << ", reads of " << read_size;
    }
}

// A record longer than a block makes its block grow; the block after it is
// back to the size it had, whether the long record came first in its file,
// after others or last without a delimiter.
TEST_F(OperandReading, ABlockGrownForALongRecordShrinksAfterIt) {
    const std::string long_record(3 * batch::kBlockInput + 5, 'x');
    const std::string cases[] = {
        long_record + "\nexample.com\n",
        "a\nb\n" + long_record + "\nc\n" + std::string(batch::kBlockSize, 'd') + "\n",
        "a\n" + long_record,
    };
    for (const std::string& contents : cases) {
        const auto got = blocks({file("f", contents)}, batch::kBlockSize);
        std::string joined;
        bool grown = false;
        for (const auto& block : got) {
            joined += block.bytes;
            if (block.bytes.find(long_record) != std::string::npos) {
                EXPECT_GT(block.capacity, batch::kBlockInput);
                grown = true;
            } else {
                EXPECT_EQ(block.capacity, batch::kBlockInput) << "a block after the long record";
            }
        }
        EXPECT_TRUE(grown);
        EXPECT_EQ(joined, contents.back() == '\n' ? contents : contents + "\n");
    }
}

// An operand that cannot be opened is a block of its own, between the
// blocks of the operands either side; standard input is "-".
TEST_F(OperandReading, WhatBecameOfAnOperandIsABlock) {
    const std::string a = file("a", "x.com\n");
    const auto got = blocks({a, missing(), a}, 7);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, "x.com\n");
    EXPECT_EQ(got[1].kind, batch::Block::Kind::kUnopenable);
    EXPECT_EQ(got[1].error, ENOENT);
    EXPECT_EQ(got[1].stream, 1u);
    EXPECT_EQ(got[2].bytes, "x.com\n");
    EXPECT_EQ(got[2].stream, 2u);
}

}  // namespace
