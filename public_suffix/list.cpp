// Lists loaded when the program runs: the builder's table copied into the
// layout the lookups read (rule_table.hpp), kept alive by the List and its
// copies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "builder.hpp"
#include "public_suffix/public_suffix.hpp"
#include "rule_table.hpp"

namespace public_suffix {

struct List::Loaded {
    std::string source;
    ListError error;  // empty when the table is there
    std::string revision;
    std::string labels;  // the long labels, and eight zero bytes after them
    std::vector<Node> nodes;
    std::vector<std::uint16_t> buckets;
    RuleTable table{};  // points into the members above; set only once they are final
};

namespace {

// The whole of the file at `path`, or the reason it cannot be had. It reads
// one byte past the most a list may hold, so that the compiler refuses a
// larger file (or a device with no end) by its size, read no further.
bool read_file(const std::string& path, std::string& text, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    constexpr std::size_t kMost = builder::kMaxListBytes + 1;
    struct stat status;
    std::size_t room = 64 * 1024;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        room = std::min(static_cast<std::size_t>(status.st_size) + 1, kMost);  // + 1 to see the end
    }
    text.resize(room);
    std::size_t size = 0;
    while (size < kMost) {
        if (size == text.size()) {
            text.resize(std::min(2 * text.size(), kMost));
        }
        const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            reason = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(size);
    return true;
}

}  // namespace

std::string ListError::message() const {
    std::string text = file;
    if (line != 0) {
        text += ':';
        text += std::to_string(line);
    }
    text += ": ";
    text += reason;
    return text;
}

List::List() noexcept = default;

// A List that is not loaded, for what concerns the whole file.
List List::failed(std::string_view source, std::string_view reason) noexcept {
    try {
        auto failed = std::make_shared<Loaded>();
        failed->source = source;
        failed->error = {std::string(source), 0, std::string(reason)};
        return List(std::move(failed));
    } catch (...) {
        return out_of_memory();
    }
}

// With no memory left to hold a file name, the error names none.
List List::out_of_memory() noexcept {
    List list;
    list.out_of_memory_ = true;
    return list;
}

List::List(std::shared_ptr<const Loaded> loaded) noexcept : loaded_(std::move(loaded)) {}

List List::load_file(const std::string& path) noexcept {
    try {
        std::string text;
        std::string reason;
        if (!read_file(path, text, reason)) {
            return failed(path, reason);
        }
        return load_text(text, path);
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    } catch (...) {
        return failed(path, "the list could not be compiled");
    }
}

List List::load_text(std::string_view text, std::string_view name) noexcept {
    try {
        auto loaded = std::make_shared<Loaded>();
        loaded->source = name;
        builder::Refusal refusal;
        builder::Compiled compiled;
        if (!builder::list_revision(name, text, loaded->revision, refusal) ||
            !builder::compile_list(text, compiled, refusal)) {
            loaded->error = {std::string(name), refusal.line, refusal.reason};
            return List(std::move(loaded));
        }
        const builder::Table& built = compiled.table;
        loaded->nodes.reserve(built.nodes.size());
        for (const builder::BuiltNode& node : built.nodes) {
            loaded->nodes.push_back({static_cast<std::uint16_t>(node.parent),
                                     static_cast<std::uint8_t>(node.label.size()), node.kinds, node.label_field});
        }
        loaded->buckets.assign(built.buckets.begin(), built.buckets.end());
        loaded->labels.reserve(built.labels.size() + 8);
        loaded->labels = built.labels;
        loaded->labels.append(8, '\0');
        loaded->table = RuleTable{
            .revision = loaded->revision.c_str(),
            .labels = loaded->labels.data(),
            .nodes = loaded->nodes.data(),
            .buckets = loaded->buckets.data(),
            .node_count = static_cast<std::uint32_t>(loaded->nodes.size()),
            .bucket_count = static_cast<std::uint32_t>(loaded->buckets.size()),
            .bucket_shift = 64 - built.bucket_bits,
            .seed = built.seed,
            .labels_size = static_cast<std::uint32_t>(built.labels.size()),
            .rule_count = static_cast<std::uint32_t>(built.rule_count),
        };
        return List(std::move(loaded));
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    } catch (...) {
        return failed(name, "the list could not be compiled");
    }
}

bool List::loaded() const noexcept { return loaded_ && loaded_->table.nodes != nullptr; }

const RuleTable* rule_table(const List& list) noexcept {
    return list.loaded() ? &list.loaded_->table : nullptr;
}

const ListError& List::error() const noexcept {
    // Short enough for the strings' own space: these never allocate.
    static const ListError kNone{};
    static const ListError kOutOfMemory{"", 0, "out of memory"};
    if (loaded_) {
        return loaded_->error;
    }
    return out_of_memory_ ? kOutOfMemory : kNone;
}

std::string_view List::source() const noexcept { return loaded_ ? std::string_view(loaded_->source) : ""; }

std::string_view List::revision() const noexcept { return loaded() ? std::string_view(loaded_->revision) : ""; }

std::size_t List::rule_count() const noexcept { return loaded() ? loaded_->table.rule_count : 0; }

std::optional<std::string_view> List::registrable_domain(std::string_view name) const noexcept {
    if (!loaded()) {
        return std::nullopt;
    }
    return public_suffix::registrable_domain(name, loaded_->table);
}

Match List::look_up(std::string_view name, Rules rules) const noexcept {
    if (!loaded()) {
        return {};
    }
    return public_suffix::look_up(name, rules, loaded_->table);
}

Verdict List::judge(std::string_view argument) const noexcept {
    if (!loaded()) {
        return Verdict::kInvalid;
    }
    return public_suffix::judge(argument, loaded_->table);
}

}  // namespace public_suffix
