// A firmware upload through the emulated bootloader, timed three ways in
// interleaved rounds: the tool's update command, and the same requests from
// a minimal libusb program, once with a full libusb session per request as
// the tool makes them and once on one open handle. Every run must leave the
// firmware in the emulated flash through exactly the same bootloader
// flash writes; a run that does not ends the benchmark.
//
// One line per run on standard output, for bench/run to take medians of:
//   upload run=NAME round=N wall_ns=N cpu_ns=N phase_ns=N blocks=N maxrss_kb=N
// phase_ns runs from the first block's progress line to the "OK" after the
// last block.
//
//   bench_upload FIRMWARE.bin [ROUNDS]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emulator.h"

namespace {

using vl::emulator::Mode;

struct Contender {
  const char* name;
  Mode starts_as;
  std::vector<std::string> args;  // for the stopwatch
};

// The flash writes of one upload of firmware from address 0 into erased
// flash: whole pages in blocks of the tool's default size, the last flagged.
std::vector<vl::emulator::Request> expected_writes(const std::vector<uint8_t>& firmware) {
  using vl::emulator::kPageSize;
  constexpr size_t kBlock = 128;
  std::vector<vl::emulator::Request> writes;
  const size_t pages_end = (firmware.size() + kPageSize - 1) / kPageSize * kPageSize;
  for (size_t offset = 0; offset < pages_end; offset += kBlock) {
    std::vector<uint8_t> block(kBlock, 0xFF);
    for (size_t i = 0; i < kBlock && offset + i < firmware.size(); ++i) block[i] = firmware[offset + i];
    const uint16_t index = offset + kBlock == pages_end ? vl::emulator::kLastPage : 0;
    writes.push_back(vl::emulator::out_request(Mode::kBootloader, vl::emulator::kWriteFlash,
                                               static_cast<uint16_t>(offset), block, index));
  }
  return writes;
}

long long field(const std::string& line, const std::string& name) {
  size_t at = line.find(name + "=");
  return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + name.size() + 1);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: bench_upload FIRMWARE.bin [ROUNDS]\n", stderr);
    return 2;
  }
  const std::string firmware_file = argv[1];
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 5;
  std::ifstream file(firmware_file, std::ios::binary);
  if (!file) {
    std::perror(firmware_file.c_str());
    return 1;
  }
  const std::vector<uint8_t> firmware(std::istreambuf_iterator<char>(file), {});
  const auto expected = expected_writes(firmware);

  // The block phase: from the first block's progress line to the "OK" after the last.
  const std::vector<std::string> phase = {"--from", "Updating", "--to", "OK\n", "--"};
  auto timed = [&phase](std::vector<std::string> command) {
    command.insert(command.begin(), phase.begin(), phase.end());
    return command;
  };
  const std::vector<Contender> contenders = {
      // Verification is a phase of its own, after the block phase; the
      // peers do not read back.
      {"tool", Mode::kFirmware, timed({VL_TOOL, "--no-verify", "update", firmware_file})},
      {"peer_each", Mode::kBootloader, timed({BENCH_PEER, "each", firmware_file})},
      {"peer_one", Mode::kBootloader, timed({BENCH_PEER, "one", firmware_file})},
  };
  for (int round = 1; round <= rounds; ++round) {
    for (size_t k = 0; k < contenders.size(); ++k) {
      // Each round starts with another contender, so that none always runs first.
      const Contender& contender = contenders[(k + static_cast<size_t>(round)) % contenders.size()];
      vl::emulator::Emulator emulator;
      vl::emulator::Device& device = emulator.add_device(contender.starts_as);
      vl::emulator::RunResult result = emulator.run_program(BENCH_STOPWATCH, contender.args);

      std::vector<vl::emulator::Request> writes;
      for (const auto& request : device.requests())
        if (request.to == Mode::kBootloader && request.request == vl::emulator::kWriteFlash) writes.push_back(request);
      std::vector<uint8_t> flash = device.flash();
      size_t line = result.out.find("stopwatch:");
      if (line == std::string::npos || field(result.out.substr(line), "status") != 0 || writes != expected ||
          !std::equal(firmware.begin(), firmware.end(), flash.begin())) {
        std::fprintf(stderr, "error: %s did not upload the firmware as expected\n%s%s", contender.name,
                     result.out.c_str(), result.err.c_str());
        return 1;
      }
      const std::string measured = result.out.substr(line);
      std::printf("upload run=%s round=%d wall_ns=%lld cpu_ns=%lld phase_ns=%lld blocks=%zu maxrss_kb=%lld\n",
                  contender.name, round, field(measured, "wall_ns"), field(measured, "cpu_ns"),
                  field(measured, "phase_ns"), expected.size(), field(measured, "maxrss_kb"));
      std::fflush(stdout);
    }
  }
  return 0;
}
