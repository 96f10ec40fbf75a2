// The hot paths of the tool on inputs of growing size, each beside its
// floor: a plain pass over the same bytes in the same run. bench/run turns
// the pairs into ratios; a figure is only ever read against its floor.

#include <benchmark/benchmark.h>

#include <functional>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/font.h"
#include "config/footprint.h"
#include "config/image.h"
#include "inputs.h"
#include "config/intelhex.h"
#include "config/parser.h"
#include "preview/preview.h"
#include "config/builtin_font.h"
#include "config/printer.h"

namespace vl::bench {
namespace {

// Screens per configuration: from one screen past the largest that fits the
// device (16) to the most the language allows, so that growth shows.
const std::vector<int64_t> kScreens = {1, 4, 16, 64, 255};
const std::vector<int64_t> kHexBytes = {1024, 8 * 1024, 32 * 1024, 128 * 1024};
const std::vector<int64_t> kCharsetBytes = {2304, 4096, 64 * 1024};
// Symbols that each name the one before: the depth of the chain.
const std::vector<int64_t> kChainDepths = {1000, 4000, 8000, 10000, 16000, 32000};
constexpr int kChainUses = 100;

Config parsed(int screens) {
  Result<Config> config = parse_config(configuration_text(screens));
  if (!config) throw std::runtime_error(config.error().located());
  return *config;
}

// The bytes the floor passes over, and the work on them.
struct Case {
  std::string bytes;
  std::function<void()> work;
};

using CaseMaker = std::function<Case(int64_t size)>;

// What preview prints for every screen of config.
std::string preview_text(const Config& config) {
  Result<std::vector<ScreenView>> views = compose_views(config, {}, {});
  if (!views) throw std::runtime_error(views.error().located());
  return render_text(config, *views);
}

std::string as_text(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Registers name/size and name.floor/size for every size. The case is made
// once per benchmark, outside the timed loop.
void add(const std::string& name, const std::vector<int64_t>& sizes, const CaseMaker& make) {
  auto run = [make](benchmark::State& state, bool floor) {
    Case c = make(state.range(0));
    for (auto _ : state) {
      if (floor) {
        benchmark::DoNotOptimize(count_newlines(c.bytes.data(), c.bytes.size()));
      } else {
        c.work();
      }
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.bytes.size()));
    state.counters["bytes"] = static_cast<double>(c.bytes.size());
  };
  for (bool floor : {false, true}) {
    auto* benchmark = benchmark::RegisterBenchmark((name + (floor ? ".floor" : "")).c_str(),
                                                   [run, floor](benchmark::State& state) { run(state, floor); });
    for (int64_t size : sizes) benchmark->Arg(size);
  }
}

// A chain of depth symbols, each naming the one before, used kChainUses
// times: every use expands depth pieces.
std::string symbol_chain(int64_t depth) {
  std::string text = "S0 = 0\n";
  for (int64_t i = 1; i < depth; ++i) text += "S" + std::to_string(i) + " = S" + std::to_string(i - 1) + "\n";
  text += "screen\n";
  for (int use = 0; use < kChainUses; ++use) text += " clear S" + std::to_string(depth - 1) + " 0 1\n";
  return text;
}

void register_all() {
  // Configuration text to the model: the floor passes over the text.
  add("parse", kScreens, [](int64_t screens) {
    std::string text = configuration_text(static_cast<int>(screens));
    return Case{text, [text] { benchmark::DoNotOptimize(parse_config(text)); }};
  });
  // Expanding symbols: the cost per piece should not grow with the depth.
  add("symbol_chain", kChainDepths, [](int64_t depth) {
    std::string text = symbol_chain(depth);
    if (!parse_config(text)) throw std::runtime_error("the symbol chain does not parse");
    return Case{text, [text] { benchmark::DoNotOptimize(parse_config(text)); }};
  });
  // The model to its image: the floor passes over the image.
  add("image_write", kScreens, [](int64_t screens) {
    Config config = parsed(static_cast<int>(screens));
    return Case{as_text(write_image(config)), [config] { benchmark::DoNotOptimize(write_image(config)); }};
  });
  add("image_read", kScreens, [](int64_t screens) {
    std::vector<uint8_t> image = write_image(parsed(static_cast<int>(screens)));
    return Case{as_text(image), [image] { benchmark::DoNotOptimize(read_image(image)); }};
  });
  // The model back to text: the floor passes over the printed text.
  add("print", kScreens, [](int64_t screens) {
    Config config = parsed(static_cast<int>(screens));
    return Case{print_config(config), [config] { benchmark::DoNotOptimize(print_config(config)); }};
  });
  // The memory report works on the model; the floor passes over its image.
  add("footprint", kScreens, [](int64_t screens) {
    Config config = parsed(static_cast<int>(screens));
    std::vector<uint8_t> image = write_image(config);
    size_t size = image.size();
    return Case{as_text(image),
                [config, size] { benchmark::DoNotOptimize(memory_report(memory_use(config, size))); }};
  });
  // Every screen composed and drawn as text frames, or as a picture at the
  // default scale: the floor passes over the text frames of the same screens.
  add("preview_text", kScreens, [](int64_t screens) {
    Config config = parsed(static_cast<int>(screens));
    return Case{preview_text(config), [config] { benchmark::DoNotOptimize(preview_text(config)); }};
  });
  add("preview_png", kScreens, [](int64_t screens) {
    Config config = parsed(static_cast<int>(screens));
    return Case{preview_text(config), [config] {
                  Result<std::vector<ScreenView>> views = compose_views(config, {}, {});
                  benchmark::DoNotOptimize(render_png(*views, builtin_font(), 2));
                }};
  });
  // Intel HEX text of that many data bytes: the floor passes over the text.
  add("readhex", kHexBytes, [](int64_t bytes) {
    std::string hex = intel_hex(static_cast<size_t>(bytes));
    return Case{hex, [hex] {
                  std::vector<Warning> warnings;
                  std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(hex.data()), hex.size());
                  benchmark::DoNotOptimize(read_hex("bench.hex", text, warnings));
                }};
  });
  // A character set of that size; the conversion reads its first 2304 bytes.
  add("font", kCharsetBytes, [](int64_t bytes) {
    std::vector<uint8_t> charset = noise(static_cast<size_t>(bytes), 0x64);
    return Case{as_text(charset), [charset] {
                  benchmark::DoNotOptimize(font_from_charset(charset));
                }};
  });
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  vl::bench::register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
