#include "hosts.hpp"

#include <cstddef>
#include <cstdint>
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
    // A host that lies within its name (most: in lower case already) stays
    // there, in the block with its slack. The others go one after the
    // other into one string, whose views are made once it is whole, as it
    // may move; the one string's last host has slack of its own.
    constexpr std::size_t kWithin = SIZE_MAX;
    std::size_t starts[kMostNames];
    hosts_.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const public_suffix::Host host = conversion_ == Conversion::kUrl ? parser_->parser.url_host(names[i])
                                                                        : parser_->parser.name_host(names[i]);
        outcomes[i] = !host.ok()                                       ? Outcome::kNone
                      : host.kind == public_suffix::HostKind::kDomain ? Outcome::kDomain
                      : host.kind == public_suffix::HostKind::kEmpty  ? Outcome::kNone
                                                                       : Outcome::kIpAddress;
        const char* const name = names[i].data();
        const bool within = host.text.data() >= name && host.text.data() + host.text.size() <= name + names[i].size();
        starts[i] = within ? kWithin : hosts_.size();
        if (!within) {
            hosts_.append(host.text);
        }
        names[i] = host.text;  // its size; where it lies is made good below
    }
    hosts_.append(kReadSlack, '\0');
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (starts[i] != kWithin) {
            names[i] = std::string_view(hosts_.data() + starts[i], names[i].size());
        }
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
