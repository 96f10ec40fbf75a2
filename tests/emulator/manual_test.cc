// Every command line of the manual's EXAMPLES runs as written, on the shipped
// examples, through a shell and against the emulated device: a reader who
// copies one gets what the manual says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emulator.h"
#include "whole_file.h"

namespace vl::emulator {
namespace {

// The lines of the code blocks between "# EXAMPLES" and the next section.
std::vector<std::string> manual_examples(const std::string& manual) {
  std::istringstream lines(manual);
  std::vector<std::string> commands;
  bool in_examples = false;
  bool in_block = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("# ")) in_examples = line == "# EXAMPLES";
    if (!in_examples) continue;
    if (line == "```") {
      in_block = !in_block;
    } else if (in_block && !line.empty()) {
      commands.push_back(line);
    }
  }
  return commands;
}

// The files the examples name that no example ships: a firmware and a C64
// character set.
void write_missing_inputs(const test::Workspace& workspace) {
  workspace.write("firmware.hex", ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n");
  std::string charset(4096, '\0');
  for (size_t i = 0; i < charset.size(); ++i) charset[i] = static_cast<char>(i * 37);
  workspace.write("chargen.bin", charset);
}

TEST(Manual, EveryExampleRunsOnTheShippedExamples) {
  const std::vector<std::string> examples = manual_examples(test::read_whole(VL_MANUAL));
  ASSERT_GE(examples.size(), 10u) << "the manual's EXAMPLES were not found";
  Emulator emulator;
  emulator.add_device(Mode::kFirmware).set_identification(std::string("Vistalume 1.1 (emulated)") + '\0');
  test::Workspace workspace;
  workspace.copy_from(VL_EXAMPLES_DIR);
  write_missing_inputs(workspace);
  // vistalume by its name, as the reader runs it, and a pager that needs no
  // terminal.
  const std::string bin = workspace.path("bin");
  std::filesystem::create_directory(bin);
  std::filesystem::create_symlink(VL_TOOL, bin + "/vistalume");
  std::filesystem::create_symlink("/bin/cat", bin + "/less");
  for (const std::string& example : examples) {
    SCOPED_TRACE(example);
    // It runs until interrupted; the watch tests follow it.
    if (example.find("--watch") != std::string::npos) continue;
    const std::string script = "cd '" + workspace.dir() + "' && PATH='" + bin + "':$PATH && " + example;
    RunResult result = emulator.run_program("/bin/sh", {"-c", script});
    EXPECT_EQ(result.status, 0) << result.err;
  }
}

}  // namespace
}  // namespace vl::emulator
