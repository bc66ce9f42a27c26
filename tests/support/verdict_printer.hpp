// Lets GoogleTest print a verdict by its word ("subdomain") rather than as
// the bytes of an enum.
#ifndef DOMAINCHECK_TESTS_VERDICT_PRINTER_HPP
#define DOMAINCHECK_TESTS_VERDICT_PRINTER_HPP

#include <ostream>

#include "public_suffix/public_suffix.hpp"

namespace public_suffix {

inline void PrintTo(Verdict verdict, std::ostream* out) {
    *out << verdict_word(verdict);
}

}  // namespace public_suffix

#endif
