// Judging a block of records and formatting each one's output line: the
// verdict alone (or with the name), or the fields that -o asks for.
#ifndef DOMAINCHECK_BATCH_JUDGE_HPP
#define DOMAINCHECK_BATCH_JUDGE_HPP

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "case_fold.hpp"
#include "fixed_buffer.hpp"
#include "hosts.hpp"
#include "options.hpp"
#include "output_buffer.hpp"
#include "public_suffix/public_suffix.hpp"
#include "records.hpp"

namespace batch {

// The name field of a line: the line as read, but that a line feed's
// record loses the CR before its delimiter, so that a file with CRLF line
// ends gives the same fields as its copy with LF ones. A NUL-ended record
// has no such line end to lose.
inline std::string_view name_field(std::string_view line, char delimiter) {
    if (delimiter == '\n' && !line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// The verdict line of each name, or the verdict and the name as read: the
// command's original output, at the least cost per name.
class VerdictFormat {
public:
    using Result = public_suffix::Match;  // what the lookup gives each name

    explicit VerdictFormat(const Options& options)
        : with_name_(options.fields.size() == 2), delimiter_(options.delimiter) {
        using public_suffix::Verdict;
        for (const Verdict verdict : {Verdict::kValid, Verdict::kSubdomain, Verdict::kInvalid}) {
            const std::string_view word = public_suffix::verdict_word(verdict);
            Start& start = starts_[static_cast<int>(verdict)];
            assert(word.size() < kShortPiece);
            word.copy(start.bytes, word.size());
            start.bytes[word.size()] = with_name_ ? '\t' : delimiter_;
            start.size = word.size() + 1;
        }
    }

    template <typename Out>
    bool write_line(Out& out, std::string_view line, std::string_view, const public_suffix::Match& match) const {
        const Start& start = starts_[static_cast<int>(match.verdict)];
        if (!with_name_) {
            return out.append_short(start.bytes, start.size);
        }
        return out.append({start.bytes, start.size}) && append_field(out, name_field(line, delimiter_)) &&
               out.append({&delimiter_, 1});
    }


private:
    // An output line's start: the verdict and what follows it (the
    // delimiter, or a tab before the name), zero-padded for append_short.
    struct Start {
        char bytes[kShortPiece] = {};
        std::size_t size = 0;
    };

    bool with_name_;
    char delimiter_;
    Start starts_[3];  // by verdict
};

// The chosen fields of each name, tab-separated, ending with the delimiter.
// The verdict, domains, suffixes, section, rule and host are those of the
// name as judged (the host: trimmed, and folded with --fold-case or
// converted with --url or --idna), the name field the line as read but for
// a CRLF line end's CR. The fields that come from the name are escaped
// (append_field): any byte but the dot may be in a name. With
// kFull, each name is looked up by both rule sets at once (look_up_full),
// for the icann_ fields and the rule.
template <bool kFull>
class FieldFormat {
public:
    using Result = std::conditional_t<kFull, public_suffix::FullMatch, public_suffix::Match>;

    explicit FieldFormat(const Options& options)
        : fields_(options.fields), delimiter_(options.delimiter),
          icann_only_(options.rules == public_suffix::Rules::kIcannOnly),
          converts_(options.conversion != Conversion::kNone),
          escaped_(static_cast<std::size_t>(
              std::count_if(fields_.begin(), fields_.end(), [this](Field field) { return may_escape(field); }))) {
        using public_suffix::Verdict;
        for (const Verdict verdict : {Verdict::kValid, Verdict::kSubdomain, Verdict::kInvalid}) {
            const std::string_view word = public_suffix::verdict_word(verdict);
            Word& padded = verdict_words_[static_cast<int>(verdict)];
            assert(word.size() < kReadSlack);
            padded.size = word.copy(padded.bytes, word.size());
        }
    }

    template <typename Out>
    bool write_line(Out& out, std::string_view line, std::string_view host, const Result& result) const {
        const std::string_view name = name_field(line, delimiter_);
        // The host, domain and suffix lie within the name, or within its
        // folded copy, which has the same bytes to escape: one test of the
        // name serves every field. A host converted from the name has none
        // to escape, wherever it lies.
        const bool plain = escaped_ == 0 || !needs_escape(name);
        return (plain && write_in_place(out, result, name, host)) || write_by_field(out, result, name, host, plain);
    }

private:
    // The line straight into the room the output has left, the fields one
    // after the other from a cursor that stays in a register: most lines.
    // False, with nothing written, when the line might not fit; it then
    // goes field by field, which makes room.
    template <typename Out>
    bool write_in_place(Out& out, const Result& result, std::string_view name, std::string_view host) const {
        char* const begin = out.free_begin();
        // A field is at most a rule, one byte longer than the host it
        // matched, the name, or a word; each is copied as kReadSlack bytes
        // at least and followed by a tab. One test for the whole line.
        const std::size_t longest = std::max(name.size(), host.size());
        if (static_cast<std::size_t>(out.free_end() - begin) < fields_.size() * (longest + kReadSlack + 2)) {
            return false;
        }
        char* at = begin;
        // In locals: the stores through `at` may alias any member, which the
        // compiler would then read again after each.
        const Field* const fields = fields_.data();
        const std::size_t count = fields_.size();
        const public_suffix::Match& match = judged(result);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view bytes = value(fields[i], match, result, name, host);
            if (kFull && fields[i] == Field::kRule) {
                // The table's text of a wildcard or exception rule has no
                // slack after it.
                std::memcpy(at, bytes.data(), bytes.size());
            } else {
                copy_field(at, bytes);
            }
            at += bytes.size();
            *at++ = '\t';
        }
        at[-1] = delimiter_;  // in place of the last tab
        out.commit(static_cast<std::size_t>(at - begin));
        return true;
    }

    // The line a field at a time through append(), escaping the fields
    // from the name unless it is `plain`.
    template <typename Out>
    bool write_by_field(Out& out, const Result& result, std::string_view name, std::string_view host,
                        bool plain) const {
        const std::size_t last = fields_.size() - 1;
        for (std::size_t i = 0; i <= last; ++i) {
            const Field field = fields_[i];
            const std::string_view bytes = value(field, judged(result), result, name, host);
            const char end = i < last ? '\t' : delimiter_;
            const bool escaped = !plain && may_escape(field);
            if (!(escaped ? append_escaped(out, bytes) : out.append(bytes)) || !out.append({&end, 1})) {
                return false;
            }
        }
        return true;
    }

    // The value of `field`; `match` is judged(result).
    std::string_view value(Field field, const public_suffix::Match& match, const Result& result,
                           std::string_view name, std::string_view host) const {
        switch (field) {
        case Field::kVerdict:
            return verdict_words_[static_cast<int>(match.verdict)].view();
        case Field::kDomain:
            return or_empty(match.domain);
        case Field::kSuffix:
            return or_empty(match.suffix);
        case Field::kSection: {
            // Empty where no rule applies at all (an IP address, an empty label).
            const Word& word = kSectionWords[match.suffix ? static_cast<int>(match.section) + 1 : 0];
            return word.view();
        }
        case Field::kName:
            return name;
        case Field::kHost:
            return host;
        case Field::kIcannDomain:
            if constexpr (kFull) {
                return or_empty(result.icann.domain);
            }
            break;
        case Field::kIcannSuffix:
            if constexpr (kFull) {
                return or_empty(result.icann.suffix);
            }
            break;
        case Field::kRule:
            if constexpr (kFull) {
                return icann_only_ ? result.icann_rule : result.rule;
            }
            break;
        }
        assert(false && "a field of look_up_full without it");
        return kEmpty;
    }

    // `part`, or an empty field: by selects rather than a branch, as whether
    // a name has a domain varies from name to name.
    static std::string_view or_empty(const std::optional<std::string_view>& part) {
        const bool has = part.has_value();
        const char* const data = has ? part->data() : kNothing.bytes;
        const std::size_t size = has ? part->size() : 0;
        return {data, size};
    }

    // The judgement the plain fields show: by the rules --icann-only chose.
    const public_suffix::Match& judged(const Result& result) const {
        if constexpr (kFull) {
            return icann_only_ ? result.icann : result.all;
        } else {
            return result;
        }
    }

    // A word a field may be, with the slack copy_field reads.
    struct Word {
        char bytes[kReadSlack];
        std::size_t size;
        constexpr std::string_view view() const { return {bytes, size}; }
    };
    // An empty field: bytes that are there, as memcpy wants even for none.
    static constexpr Word kNothing = {{}, 0};
    static constexpr std::string_view kEmpty = kNothing.view();
    // Nothing where there is no suffix, else by public_suffix::Section.
    static constexpr Word kSectionWords[] = {{{}, 0}, {"-", 1}, {"icann", 5}, {"private", 7}};

    // Whether a field may hold a byte to escape: one from the name, and
    // with hosts converted, the name itself alone.
    bool may_escape(Field field) const { return converts_ ? field == Field::kName : is_from_name(field); }

    std::vector<Field> fields_;
    Word verdict_words_[3] = {};  // by public_suffix::Verdict
    char delimiter_;
    bool icann_only_;
    bool converts_;
    std::size_t escaped_;  // how many fields may_escape
};

static_assert(static_cast<int>(public_suffix::Verdict::kValid) == 0 &&
              static_cast<int>(public_suffix::Verdict::kSubdomain) == 1 &&
              static_cast<int>(public_suffix::Verdict::kInvalid) == 2);
static_assert(static_cast<int>(public_suffix::Section::kNone) == 0 &&
              static_cast<int>(public_suffix::Section::kIcann) == 1 &&
              static_cast<int>(public_suffix::Section::kPrivate) == 2);

// Judges records and writes their lines in a Format. A name is its line
// without white space at its ends (as public_suffix::judge trims it) and,
// with kFoldCase, folded to lower case. Nothing here allocates.
template <typename Format, bool kFoldCase>
class Judge {
public:
    static constexpr std::size_t kMostLines = 64;  // judged together

    explicit Judge(const Options& options)
        : format_(options),
          list_(options.list),
          rules_(options.rules),
          delimiter_(options.delimiter),
          converter_(options.conversion == Conversion::kNone ? nullptr
                                                              : std::make_unique<HostConverter>(options.conversion)) {}

    // How a call of judge() ended: where in the block the first record not
    // written starts (the block's size when all were), how many were, and
    // false when the output failed.
    struct Done {
        std::size_t offset;
        std::uintmax_t records;
        bool written;
    };

    // Judges the records of `block` (whole records, each with its
    // delimiter) from offset `from` on, and writes their lines to `out`.
    // With --fold-case, `fold` is an area as large as the block. Both may
    // be read kReadSlack bytes past their ends, as Bytes may. Into a
    // FixedBuffer it stops at the first line that does not fit, which it
    // takes back whole: what a line takes is known once it is written.
    template <typename Out>
    Done judge(std::string_view block, std::size_t from, char* fold, Out& out) {
        RecordSplitter splitter(block.substr(from), delimiter_);
        std::uintmax_t records = 0;
        while (const std::size_t count = splitter.next(lines_)) {
            look_up(std::span(lines_).first(count), block.data(), fold);
            for (std::size_t i = 0; i < count; ++i) {
                const auto offset = static_cast<std::size_t>(lines_[i].data() - block.data());
                if constexpr (std::is_same_v<Out, FixedBuffer>) {
                    const std::size_t before = out.size();
                    if (!format_.write_line(out, lines_[i], names_[i], results_[i])) {
                        out.truncate(before);
                        return {offset, records, true};
                    }
                } else if (!format_.write_line(out, lines_[i], names_[i], results_[i])) {
                    return {offset, records, false};
                }
                ++records;
            }
        }
        return {block.size(), records, true};
    }

    const Format& format() const { return format_; }

private:
    void look_up(std::span<const std::string_view> lines, const char* block, char* fold) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            names_[i] = trim(lines[i]);
        }
        const std::span<std::string_view> names = std::span(names_).first(lines.size());
        if (converter_) {
            // The hosts are in lower case already.
            converter_->convert_all(names, outcomes_);
        } else if constexpr (kFoldCase) {
            CaseFolder::fold_all(names, block, fold);
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (converter_ && outcomes_[i] != HostConverter::Outcome::kDomain) {
                ::new (static_cast<void*>(&results_[i])) Result();
                continue;
            }
            // Made in place: a result assigned from the call's would be
            // made on the stack and copied, which for a FullMatch costs as
            // much as a field.
            if constexpr (std::is_same_v<Result, public_suffix::FullMatch>) {
                ::new (static_cast<void*>(&results_[i])) Result(list_.look_up_full(names_[i]));
            } else {
                ::new (static_cast<void*>(&results_[i])) Result(list_.look_up(names_[i], rules_));
            }
        }
    }

    // Most lines start and end with a byte from '!' to DEL, which is no
    // white space and no part of one: they need no call to trim them.
    static std::string_view trim(std::string_view line) {
        const auto plain = [](char byte) { return static_cast<unsigned char>(byte) - 0x21u < 0x5Fu; };
        return !line.empty() && plain(line.front()) && plain(line.back()) ? line
                                                                           : public_suffix::trim_white_space(line);
    }

    using Result = typename Format::Result;

    Format format_;
    const public_suffix::List list_;  // a copy: it shares the table, and outlives any Options
    public_suffix::Rules rules_;
    char delimiter_;
    std::string_view lines_[kMostLines];
    std::string_view names_[kMostLines];
    Result results_[kMostLines];  // trivially destructible: made over, never destroyed
    static_assert(std::is_trivially_destructible_v<Result>);
    std::unique_ptr<HostConverter> converter_;  // with --url or --idna
    HostConverter::Outcome outcomes_[kMostLines];
    static_assert(kMostLines <= HostConverter::kMostNames);
};

// Calls run.operator()<J>() with J the Judge that the options ask for, and
// returns what it returns.
template <typename Run>
auto with_judge(const Options& options, Run&& run) {
    if (wants_verdict_only(options)) {
        return options.fold_case ? run.template operator()<Judge<VerdictFormat, true>>()
                                 : run.template operator()<Judge<VerdictFormat, false>>();
    }
    if (wants_full_match(options)) {
        return options.fold_case ? run.template operator()<Judge<FieldFormat<true>, true>>()
                                 : run.template operator()<Judge<FieldFormat<true>, false>>();
    }
    return options.fold_case ? run.template operator()<Judge<FieldFormat<false>, true>>()
                             : run.template operator()<Judge<FieldFormat<false>, false>>();
}

}  // namespace batch

#endif
