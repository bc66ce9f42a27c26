// Byte classes shared by the lookup and the IP-literal recogniser. Internal
// to the library.
#ifndef PUBLIC_SUFFIX_ASCII_HPP
#define PUBLIC_SUFFIX_ASCII_HPP

namespace public_suffix {

// '0' to '9' only: names are compared byte for byte, whatever the locale.
inline bool is_digit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

}  // namespace public_suffix

#endif
