// What the batch tests share: a folder of files made for one test, and the
// escape the command writes a field in.
#ifndef DOMAINCHECK_TESTS_BATCH_SUPPORT_HPP
#define DOMAINCHECK_TESTS_BATCH_SUPPORT_HPP

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace batch_support {

// A test with a folder of its own in the build tree, removed after it.
class WithFiles : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::current_path() / ("batch_test_files." + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes `contents` to the file `name` in the folder; returns its path.
    std::string file(const std::string& name, const std::string& contents) {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path.string();
    }
    std::string missing() const { return (dir_ / "missing").string(); }

    std::filesystem::path dir_;
};

// A field of -o or -n as the command writes it: each backslash, tab, line
// feed and carriage return as two bytes, a backslash and a letter.
inline std::string escaped(std::string_view field) {
    std::string text;
    for (const char byte : field) {
        switch (byte) {
        case '\\': text += "\\\\"; break;
        case '\t': text += "\\t"; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        default: text += byte;
        }
    }
    return text;
}

}  // namespace batch_support

#endif
