// Output gathered in one large buffer and written with write(2) when the
// buffer is full and when flushed: a system call per buffer, not per line.
#ifndef DOMAINCHECK_BATCH_OUTPUT_BUFFER_HPP
#define DOMAINCHECK_BATCH_OUTPUT_BUFFER_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace batch {

// The size of the pieces that append_short takes.
inline constexpr std::size_t kShortPiece = 16;

// How far past a field's start a line's writer may read: every buffer a
// field is cut from (a block of input, its folded copy: Bytes) has this many
// bytes more than it holds, and so has each constant a field may be.
inline constexpr std::size_t kReadSlack = 32;

// Copies `piece` to `to`, which has room for kReadSlack bytes at least; the
// piece may be read kReadSlack bytes from its start. A field is most often
// shorter: one copy of that fixed size costs less than a call of memcpy, and
// than the branches on the size that a copy of just its bytes would take,
// which vary from name to name and are mispredicted.
inline void copy_field(char* to, std::string_view piece) {
    if (piece.size() <= kReadSlack) [[likely]] {
        std::memcpy(to, piece.data(), kReadSlack);
    } else {
        std::memcpy(to, piece.data(), piece.size());
    }
}

class OutputBuffer {
public:
    OutputBuffer(int fd, std::size_t capacity);

    // Adds `piece` to the output. Returns false once a write has failed; the
    // buffer then writes nothing more, and error() says why.
    bool append(std::string_view piece) {
        if (piece.size() <= capacity_ - used_) {
            std::memcpy(buffer_.get() + used_, piece.data(), piece.size());
            used_ += piece.size();
            return true;
        }
        return append_past_end(piece);
    }

    // The room left, for a writer that fills it itself and then says how
    // much it wrote (commit). Nothing there counts until it is committed.
    char* free_begin() { return buffer_.get() + used_; }
    char* free_end() { return buffer_.get() + capacity_; }
    void commit(std::size_t size) { used_ += size; }

    // append() of the first `size` bytes (at most kShortPiece) of `padded`:
    // when kShortPiece bytes fit, one copy of that fixed size, which costs
    // less than a call of memcpy for a few bytes.
    bool append_short(const char (&padded)[kShortPiece], std::size_t size) {
        if (kShortPiece <= capacity_ - used_) {
            std::memcpy(buffer_.get() + used_, padded, kShortPiece);
            used_ += size;
            return true;
        }
        return append({padded, size});
    }

    // Writes out what the buffer holds; false as for append().
    bool flush();

    // Whether bytes are held that flush() would write.
    bool pending() const { return used_ != 0; }

    // The errno of the write that failed, or 0.
    int error() const { return error_; }

private:
    bool append_past_end(std::string_view piece);
    bool write_all(std::string_view bytes);

    int fd_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    int error_ = 0;
    std::unique_ptr<char[]> buffer_;
};

// Whether `field` holds a byte that append_field writes as two: a tab, line
// feed, carriage return or backslash.
bool needs_escape(std::string_view field);

// append_field for a field that needs_escape: the runs between the bytes
// to escape, and each of those as a backslash and a letter.
template <typename Out>
bool append_escaped(Out& out, std::string_view field) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        char letter;
        switch (field[i]) {
        case '\t': letter = 't'; break;
        case '\n': letter = 'n'; break;
        case '\r': letter = 'r'; break;
        case '\\': letter = '\\'; break;
        default: continue;
        }
        const char pair[2] = {'\\', letter};
        if (!out.append(field.substr(start, i - start)) || !out.append({pair, 2})) {
            return false;
        }
        start = i + 1;
    }
    return out.append(field.substr(start));
}

// Appends `field` to `out` (an OutputBuffer or a FixedBuffer) as a field
// of a tab-separated line: a tab, line feed, carriage return or backslash
// is written as \t, \n, \r or \\, so that a name cannot add a field or
// a line. Returns what out.append() returned.
template <typename Out>
inline bool append_field(Out& out, std::string_view field) {
    if (!needs_escape(field)) [[likely]] {
        return out.append(field);
    }
    return append_escaped(out, field);
}

}  // namespace batch

#endif
