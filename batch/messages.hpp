// What domaincheck-batch says on standard error. Nothing here allocates, so
// that a run can still say that memory ran out.
#ifndef DOMAINCHECK_BATCH_MESSAGES_HPP
#define DOMAINCHECK_BATCH_MESSAGES_HPP

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace batch {

// The exit status of a run that had trouble of any kind.
inline constexpr int kTrouble = 2;

// Writes the pieces to standard error as one line, with one write(2).
void say(std::initializer_list<std::string_view> pieces);

// Calls add(piece) with the pieces of `name` as a message shows a file
// name: as it is, unless it holds a control character (a line feed would
// split the message, others act on a terminal or hide); such a name is
// given in the shell's ANSI-C quoting, $'a\nb', which a shell reads back as
// the very name.
//   "hosts.txt"  -> hosts.txt
//   "a\nb"       -> $'a\nb'
//   "it's\x01"   -> $'it\'s\001'
template <typename Add>
void quote_file_name(std::string_view name, Add&& add) {
    const auto control = [](char byte) { return static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F; };
    if (std::none_of(name.begin(), name.end(), control)) {
        add(name);
        return;
    }
    add("$'");
    for (const char byte : name) {
        switch (byte) {
        case '\a': add("\\a"); break;
        case '\b': add("\\b"); break;
        case '\t': add("\\t"); break;
        case '\n': add("\\n"); break;
        case '\v': add("\\v"); break;
        case '\f': add("\\f"); break;
        case '\r': add("\\r"); break;
        case '\x1B': add("\\e"); break;
        case '\\': add("\\\\"); break;
        case '\'': add("\\'"); break;
        default:
            if (control(byte)) {
                const auto code = static_cast<unsigned char>(byte);
                const char octal[4] = {'\\', static_cast<char>('0' + (code >> 6)),
                                       static_cast<char>('0' + ((code >> 3) & 7)), static_cast<char>('0' + (code & 7))};
                add(std::string_view(octal, 4));
            } else {
                add(std::string_view(&byte, 1));
            }
        }
    }
    add("'");
}

// A message built in a line of fixed size and written to standard error
// when it ends, with one write(2) when it fits, in as many as it takes when
// it does not.
class Message {
public:
    Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() { send(); }

    Message& add(std::string_view piece);
    Message& add_file_name(std::string_view name) {
        quote_file_name(name, [this](std::string_view piece) { add(piece); });
        return *this;
    }
    Message& add_number(std::uintmax_t number);

private:
    void send();

    char line_[4096];
    std::size_t size_ = 0;
};

// "program: what: reason", where `what` is a file name (quoted as
// quote_file_name quotes one) or what failed.
void complain(const char* program, std::string_view what, std::string_view reason);
void complain(const char* program, std::string_view what, int error);

// What a failed write of standard output leaves to say; returns kTrouble.
// A reader that has gone (EPIPE, with SIGPIPE ignored by whoever started
// the run; by default the signal ends it first) is no news to the one who
// closed the pipe: the run ends with no message, as the usual filters end.
int output_failed(const char* program, int error);

}  // namespace batch

#endif
