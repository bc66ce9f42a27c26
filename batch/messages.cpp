/*
 * Turns pieces of text into messages on standard error. Each function chains its pieces into a
 * temporary Message, whose destructor sends what is still held, so a message goes out when that
 * object dies.
 */
#include "messages.hpp"

#include <cerrno>
#include <cstdint>

namespace batch {

void say(std::initializer_list<std::string_view> pieces) {
    Message message;
    for (const std::string_view piece : pieces) {
        message.add(piece);
    }
}

Message& Message::add(std::string_view piece) {
    while (!piece.empty()) {
        // A full line is sent only when more bytes follow, so a message of exactly 4096 bytes
        // still takes one write.
        if (size_ == sizeof line_) {
            send();
        }
        const std::size_t taken = std::min(piece.size(), sizeof line_ - size_);
        std::memcpy(line_ + size_, piece.data(), taken);
        size_ += taken;
        piece.remove_prefix(taken);
    }
    return *this;
}

Message& Message::add_number(std::uintmax_t number) {
    // Filled from the end, lowest digit first; a 64-bit maximum needs 20 digits, and the do-while
    // gives 0 its one digit.
    char digits[24];
    char* start = digits + sizeof digits;
    do {
        *--start = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    return add({start, static_cast<std::size_t>(digits + sizeof digits - start)});
}

void Message::send() {
    if (size_ != 0) {
        (void)!write(STDERR_FILENO, line_, size_);
        size_ = 0;
    }
}

void complain(const char* program, std::string_view what, std::string_view reason) {
    Message().add(program).add(": ").add_file_name(what).add(": ").add(reason).add("\n");
}

void complain(const char* program, std::string_view what, int error) {
    complain(program, what, std::strerror(error));
}

int output_failed(const char* program, int error) {
    if (error != EPIPE) {
        complain(program, "write error", error);
    }
    return kTrouble;
}

}  // namespace batch
