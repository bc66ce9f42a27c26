// ASCII case folding for names about to be judged: A-Z become a-z, every
// other byte (UTF-8 included) stays as it is. The fold itself is the
// library's (public_suffix/ascii_fold.hpp), which the Python module shares.
#ifndef DOMAINCHECK_BATCH_CASE_FOLD_HPP
#define DOMAINCHECK_BATCH_CASE_FOLD_HPP

#include <span>
#include <string_view>

#include "ascii_fold.hpp"

namespace batch {

// Folds the names of a batch, and only those that hold an upper-case
// letter: most names in bulk input are lower case already and are handed
// back as they are, after one pass that looks at eight bytes at a time. A
// folded copy goes into an area as large as the block the names lie in, at
// the place the name has in its block, so no copy needs memory of its own.
//   "www.example.com"     -> the same bytes, not copied
//   "WWW.Example.COM"     -> "www.example.com"
//   "\xC3\x89COLE.fr"     -> "\xC3\x89" "cole.fr" (only ASCII letters change)
class CaseFolder {
public:
    // Each of `names`, which lie within the block that starts at `block`,
    // in lower case: a name that holds an upper-case letter is replaced by
    // its folded copy in `area`, which must hold as many bytes as the block.
    static void fold_all(std::span<std::string_view> names, const char* block, char* area) {
        for (std::string_view& name : names) {
            if (public_suffix::ascii_fold::has_upper_case(name)) {
                name = public_suffix::ascii_fold::lower_copy(name, area + (name.data() - block));
            }
        }
    }
};

}  // namespace batch

#endif
