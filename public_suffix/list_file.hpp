// Reading a list file, and saying why a list cannot be used: one way for
// every program that takes a list (List::load_file, build_table,
// domaincheck-batch --list, the Python module).
#ifndef PUBLIC_SUFFIX_LIST_FILE_HPP
#define PUBLIC_SUFFIX_LIST_FILE_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace public_suffix {

// The largest list compiled: fifty times today's, and few enough bytes
// that no list file, from wherever it comes, costs long to refuse.
inline constexpr std::size_t kMaxListBytes = std::size_t{16} << 20;

// The whole of the file at `path` into `text`, or false with `reason` set
// (strerror's text). It reads at most one byte past kMaxListBytes, so that
// the compiler refuses a larger file, or a device with no end, by its size,
// read no further. The descriptor is closed on every path.
bool read_list_file(const std::string& path, std::string& text, std::string& reason);

// "FILE:LINE: reason", or "FILE: reason" when `line` is 0 (the whole file).
// `file` is as the caller shows it (quoted, or as given).
std::string list_error_message(std::string_view file, std::size_t line, std::string_view reason);

}  // namespace public_suffix

#endif
