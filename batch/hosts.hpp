// Names turned into the hosts a browser's URL parser reads before they are
// judged: with --url each line is a URL and its host is judged, with --idna
// each name goes through the host parser alone (Unicode and upper case
// become the name's ASCII form). A line that gives no host, or only an IP
// address, is judged invalid, as an IP address always is.
#ifndef DOMAINCHECK_BATCH_HOSTS_HPP
#define DOMAINCHECK_BATCH_HOSTS_HPP

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "options.hpp"

namespace batch {

// Whether this build can convert names (it was built with ICU).
extern const bool kCanConvertHosts;

class HostConverter {
public:
    // The most names one call converts.
    static constexpr std::size_t kMostNames = 64;

    // What a converted name is.
    enum class Outcome : unsigned char {
        kDomain,     // a name to judge
        kIpAddress,  // an IP address, judged invalid
        kNone,       // no host: judged invalid, and the host field is empty
    };

    // One for options.conversion (not kNone), in a build that can.
    explicit HostConverter(Conversion conversion);
    ~HostConverter();

    // Each of `names` (at most kMostNames) replaced by its host, and what it
    // is into `outcomes`.
    // The hosts stay until the next call, each followed by kReadSlack bytes
    // that may be read (the field writer copies whole words): the hosts
    // after it, and after the last, slack of its own.
    void convert_all(std::span<std::string_view> names, std::span<Outcome> outcomes);

private:
    struct Parser;
    Conversion conversion_;
    std::unique_ptr<Parser> parser_;
    std::string hosts_;
};

}  // namespace batch

#endif
