// What a run does with its argument: the command's own verdict function. An
// argument ends at its first NUL byte, as argv does. The trim agrees with a
// decoding one, and the verdict with the reference matcher.
//
// The same input is also a stream for domaincheck-batch: split into lines
// (or NUL-ended names, by the first byte) by its record reader in blocks
// whose sizes follow from the input itself, it gives the same records, byte
// for byte, as when cut whole at every delimiter, and so the same verdicts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "public_suffix/public_suffix.hpp"
#include "records.hpp"
#include "reference_matcher.hpp"
#include "rule_texts.hpp"

namespace {

using public_suffix::Verdict;

// The verdict the slow way: the reference trim, then the reference matcher.
Verdict reference_judge(const support::ReferenceMatcher& reference, std::string_view argument) {
    const std::string_view name = support::reference_trim_white_space(argument);
    if (name.empty()) {
        return Verdict::kInvalid;
    }
    const auto domain = reference.registrable_domain(name);
    if (!domain) {
        return Verdict::kInvalid;
    }
    return *domain == name ? Verdict::kValid : Verdict::kSubdomain;
}

// The records of `stream`, cut whole at every delimiter.
std::vector<std::string_view> records_whole(std::string_view stream, char delimiter) {
    std::vector<std::string_view> records;
    while (!stream.empty()) {
        const std::size_t end = std::min(stream.find(delimiter), stream.size());
        records.push_back(stream.substr(0, end));
        stream.remove_prefix(std::min(end + 1, stream.size()));
    }
    return records;
}

// The splitter's records are compared whole, not only by verdict: a fault
// that gave another name of the same verdict would otherwise pass. The
// stream is given a last delimiter, as the command's reader gives one, and
// taken a random number of records at a time.
void check_record_splitter(std::string_view stream) {
    const char delimiter = !stream.empty() && (stream[0] & 1) ? '\0' : '\n';
    std::minstd_rand random(static_cast<std::uint32_t>(std::hash<std::string_view>{}(stream)));
    const std::string block = std::string(stream) + delimiter;
    batch::RecordSplitter splitter(block, delimiter);
    std::string_view out[64];
    std::vector<std::string_view> records;
    while (const std::size_t count = splitter.next(std::span(out).first(1 + random() % 64))) {
        records.insert(records.end(), out, out + count);
    }
    const std::vector<std::string_view> whole = records_whole(block, delimiter);
    if (!std::equal(records.begin(), records.end(), whole.begin(), whole.end())) {
        std::abort();
    }
    for (const std::string_view record : records) {
        if (public_suffix::judge(record) != public_suffix::judge(std::string(record))) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const support::ReferenceMatcher reference(support::builtin_rule_texts());
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    check_record_splitter(stream);
    const std::string_view argument = stream.substr(0, stream.find('\0'));
    const std::string_view name = public_suffix::trim_white_space(argument);
    const std::string_view slow_name = support::reference_trim_white_space(argument);
    if (name.size() != slow_name.size() || (!name.empty() && name.data() != slow_name.data()) ||
        public_suffix::trim_white_space(name) != name) {
        std::abort();
    }
    if (public_suffix::judge(argument) != reference_judge(reference, argument)) {
        std::abort();
    }
    return 0;
}
