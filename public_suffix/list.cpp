// Lists as the lookups read them: the list compiled in, and lists loaded
// when the program runs, whose table (the compiler's, in memory) the List
// and its copies keep alive.
#include <new>
#include <optional>
#include <string>

#include "builder.hpp"
#include "list_file.hpp"
#include "loaded_table.hpp"
#include "public_suffix/public_suffix.hpp"
#include "rule_table.hpp"

namespace public_suffix {
namespace builtin {
extern const RuleTable kRules;
}

struct List::Loaded {
    std::string source;
    ListError error;                   // empty when there is a table
    std::optional<LoadedTable> owned;  // a loaded list's table
    const RuleTable* table = nullptr;  // the one the lookups read: owned's, or the compiled-in one
};

namespace {

// The table a List's lookups read, or null when it is not loaded. Here
// rather than through loaded(), which, exported, its callers in the library
// may not inline: a lookup's wrapper costs a few instructions, not a call
// and a copy of the Match.
template <typename Loaded>
const RuleTable* table_of(const std::shared_ptr<const Loaded>& loaded) {
    return loaded ? loaded->table : nullptr;
}

}  // namespace

std::string ListError::message() const { return list_error_message(file, line, reason); }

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

List List::builtin() noexcept {
    // Made once, with nothing to allocate; the List holds no count of it.
    static const Loaded kBuiltin{{}, {}, std::nullopt, &builtin::kRules};
    return List(std::shared_ptr<const Loaded>(std::shared_ptr<const Loaded>(), &kBuiltin));
}

List List::load_file(const std::string& path) noexcept {
    try {
        std::string text;
        std::string reason;
        if (!read_list_file(path, text, reason)) {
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
        std::string revision;
        builder::Refusal refusal;
        builder::Compiled compiled;
        if (!builder::list_revision(name, text, revision, refusal) ||
            !builder::compile_list(text, builder::HashKeys::kRandom, compiled, refusal)) {
            loaded->error = {std::string(name), refusal.line, refusal.reason};
            return List(std::move(loaded));
        }
        loaded->table = &loaded->owned.emplace(compiled.table, std::move(revision)).rules();
        return List(std::move(loaded));
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    } catch (...) {
        return failed(name, "the list could not be compiled");
    }
}

bool List::loaded() const noexcept { return table_of(loaded_) != nullptr; }

bool List::is_builtin() const noexcept { return loaded_ && loaded_->table == &builtin::kRules; }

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

std::string_view List::revision() const noexcept {
    const RuleTable* const table = table_of(loaded_);
    return table != nullptr ? std::string_view(table->revision) : "";
}

std::size_t List::rule_count() const noexcept {
    const RuleTable* const table = table_of(loaded_);
    return table != nullptr ? table->rule_count : 0;
}

std::optional<std::string_view> List::registrable_domain(std::string_view name) const noexcept {
    const RuleTable* const table = table_of(loaded_);
    if (table == nullptr) {
        return std::nullopt;
    }
    return public_suffix::registrable_domain(name, *table);
}

Match List::look_up(std::string_view name, Rules rules) const noexcept {
    const RuleTable* const table = table_of(loaded_);
    if (table == nullptr) {
        return {};
    }
    return public_suffix::look_up(name, rules, *table);
}

FullMatch List::look_up_full(std::string_view name) const noexcept {
    const RuleTable* const table = table_of(loaded_);
    if (table == nullptr) {
        return {};
    }
    return public_suffix::look_up_full(name, *table);
}

Verdict List::judge(std::string_view argument) const noexcept {
    const RuleTable* const table = table_of(loaded_);
    if (table == nullptr) {
        return Verdict::kInvalid;
    }
    return public_suffix::judge(argument, *table);
}

}  // namespace public_suffix
