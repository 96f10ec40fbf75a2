// Writes the inputs of the whole-run benchmarks into a directory:
//
//   largest.conf  the configuration with the most screens whose image fits the EEPROM
//   largest.bin   its image
//   all-screens.conf  a configuration of the most screens the language allows
//   firmware.hex  128 KiB of firmware as Intel HEX
//   empty.hex     an Intel HEX file with the end-of-file record alone
//   firmware.bin  the largest firmware an upload takes: 64 KiB less the one
//                 block of 0xFF that every upload sends after the image
//
//   bench_inputs DIR

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "base/files.h"
#include "config/image.h"
#include "inputs.h"
#include "config/parser.h"
#include "base/report.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: bench_inputs DIR\n", stderr);
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const std::string largest = vl::bench::largest_fitting_configuration();
  vl::Result<vl::Config> config = vl::parse_config(largest);
  if (!config) {
    vl::print_error(config.error());
    return 1;
  }
  constexpr size_t kHexBytes = 128 * 1024;
  constexpr size_t kFirmwareBytes = 64 * 1024 - 64;
  const std::pair<std::string, std::vector<uint8_t>> outputs[] = {
      {"largest.conf", bytes_of(largest)},
      {"largest.bin", vl::write_image(*config)},
      {"all-screens.conf", bytes_of(vl::bench::configuration_text(vl::kMaxEntries))},
      {"firmware.hex", bytes_of(vl::bench::intel_hex(kHexBytes))},
      {"empty.hex", bytes_of(vl::bench::intel_hex(0))},
      {"firmware.bin", vl::bench::noise(kFirmwareBytes, 0xF1A5)},
  };
  for (const auto& [name, bytes] : outputs) {
    if (vl::Failure failure = vl::write_file(dir + name, bytes)) {
      vl::print_error(*failure);
      return 1;
    }
  }
  return 0;
}
