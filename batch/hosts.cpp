#include "hosts.hpp"

#include <cstddef>
#include <stdexcept>

#include "output_buffer.hpp"

#if BATCH_CONVERTS_HOSTS
#include "public_suffix/url.hpp"
#endif

namespace batch {

#if BATCH_CONVERTS_HOSTS

const bool kCanConvertHosts = true;

struct HostConverter::Parser {
    public_suffix::HostParser parser;
};

HostConverter::HostConverter(Conversion conversion) : conversion_(conversion), parser_(std::make_unique<Parser>()) {}

void HostConverter::convert_all(std::span<std::string_view> names, std::span<Outcome> outcomes) {
    // The hosts go one after the other, each with its slack, into one
    // string; views into it are made once it is whole, as it may move.
    std::size_t ends[kMostNames];
    hosts_.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const public_suffix::Host host = conversion_ == Conversion::kUrl ? parser_->parser.url_host(names[i])
                                                                        : parser_->parser.name_host(names[i]);
        outcomes[i] = !host.ok()                                       ? Outcome::kNone
                      : host.kind == public_suffix::HostKind::kDomain ? Outcome::kDomain
                      : host.kind == public_suffix::HostKind::kEmpty  ? Outcome::kNone
                                                                       : Outcome::kIpAddress;
        hosts_.append(host.text);
        ends[i] = hosts_.size();
        hosts_.append(kReadSlack, '\0');
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = std::string_view(hosts_.data() + start, ends[i] - start);
        start = ends[i] + kReadSlack;
    }
}

#else

const bool kCanConvertHosts = false;

struct HostConverter::Parser {};

HostConverter::HostConverter(Conversion conversion) : conversion_(conversion) {
    throw std::logic_error("this build converts no hosts");
}

void HostConverter::convert_all(std::span<std::string_view>, std::span<Outcome>) {}

#endif

HostConverter::~HostConverter() = default;

}  // namespace batch
