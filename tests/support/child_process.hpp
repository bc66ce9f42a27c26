// Runs a built program as a child process with an argument vector and
// standard input of the test's choosing, and collects what it wrote.
#ifndef DOMAINCHECK_TESTS_CHILD_PROCESS_HPP
#define DOMAINCHECK_TESTS_CHILD_PROCESS_HPP

#include <string>
#include <vector>

namespace support {

struct ChildResult {
    std::string out, err;
    int status = -1;  // the exit status, or 128 + the signal that ended it
};

// Runs `path` with exactly `argv` as its argument vector (argv[0] included,
// or none at all), an empty environment, `input` on standard input, and
// pipes for standard output and standard error, read to their ends.
ChildResult run_child(const std::string& path, const std::vector<std::string>& argv,
                      const std::string& input = {});

}  // namespace support

#endif
