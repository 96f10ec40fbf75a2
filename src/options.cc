#include "options.h"

namespace vl {

namespace {

constexpr OptionSpec kOptions[] = {
    {"version", 'v', "", "print version information",
     [](Options& options, std::string_view) -> std::optional<std::string> {
       options.version = true;
       return std::nullopt;
     }},
    {"help", 'h', "", "print this help text",
     [](Options& options, std::string_view) -> std::optional<std::string> {
       options.help = true;
       return std::nullopt;
     }},
};

}  // namespace

std::span<const OptionSpec> option_table() { return kOptions; }

}  // namespace vl
