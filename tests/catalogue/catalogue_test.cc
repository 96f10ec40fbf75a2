// The catalogue of bad input: every kind of file the tool reads, broken in
// every way that matters, run through the real binary. Each case checks the
// exit status, the whole message (which names the problem, and the line
// where there is one) and that no file in the working directory was created,
// changed or removed. Commands that need a device run on an empty emulated
// bus: a refusal that came after touching USB would show in the message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "workspace.h"

namespace vl::catalogue {
namespace {

using test::bytes;
using test::octets;
using test::RunResult;
using test::Workspace;

// A configuration image of every record kind (texts, a control, a screen
// with its own command and a sample of one pin), and the offsets of its
// fields, for the cases that break one of them.
//
//   56 4C | 64 | 01 02 'H' 'I' | 01 [05 01 01 00] | 01 [01 | 01 [01 02 03 02 00] |
//   01 [01 05 | 00 | 01 [02 04 00 0A FF]]]
const std::vector<uint8_t> kImage = {0x56, 0x4C, 0x64, 0x01, 0x02, 'H',  'I',  0x01, 0x05, 0x01,
                                     0x01, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x02, 0x00,
                                     0x01, 0x01, 0x05, 0x00, 0x01, 0x02, 0x04, 0x00, 0x0A, 0xFF};
// Offsets into kImage of the fields the image cases break: byte 8 holds the control's pin 05, byte
// 11 its screen 00, byte 16 the write's row 02, byte 19 its text index 00, byte 21 the sample's
// pin count 01, byte 22 its pin 05, and byte 26 the clear's row 04.
constexpr size_t kControlPin = 8;
constexpr size_t kControlScreen = 11;
constexpr size_t kWriteRow = 16;
constexpr size_t kWriteString = 19;
constexpr size_t kSamplePinCount = 21;
constexpr size_t kSamplePin = 22;
constexpr size_t kClearRow = 26;

// Copies kImage and replaces one byte; at() throws for an offset past its 30 bytes, so a mistyped
// offset fails the test.
std::string image_with(size_t offset, uint8_t value) {
  std::vector<uint8_t> image = kImage;
  image.at(offset) = value;
  return octets(image);
}

// A count of zero or less gives an empty string.
std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// What a run must leave behind: the files of the case, unchanged.
void expect_untouched(const Workspace& workspace, const Workspace::Snapshot& before) {
  // The snapshot is taken after the case's own files are written, so any output file the run made,
  // or any input it rewrote, shows up as a difference.
  EXPECT_EQ(workspace.snapshot(), before) << "the run created, changed or removed a file";
}

// ---------------------------------------------------------------------------
// Configurations, as text or image, refused by both commands that read them:
// convert writes no output, configure sends nothing.

struct BadConfiguration {
  std::string name;
  std::string content;
  // The whole message; a text's begins "LINE:COLUMN: ", after the file's name.
  std::string error;

  // Image messages begin "error: " and carry no file name, so they are used whole; text messages
  // get the file's name and a colon in front, so "256:1: error: ..." read from "in" becomes
  // "in:256:1: error: ...".
  std::string error_in(const std::string& file) const {
    return error.starts_with("error: ") ? error : file + ":" + error;
  }
};

void PrintTo(const BadConfiguration& c, std::ostream* os) { *os << c.name; }

class Configuration : public testing::TestWithParam<BadConfiguration> {};

// Nothing may appear on standard output, and since no "out" existed before, the unchanged snapshot
// proves convert never created it.
TEST_P(Configuration, ConvertRefusesAndWritesNothing) {
  Workspace workspace;
  workspace.write("in", GetParam().content);
  const Workspace::Snapshot before = workspace.snapshot();
  const RunResult result = workspace.run({"convert", "in", "out"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, GetParam().error_in("in"));
  EXPECT_EQ(result.out, "");
  expect_untouched(workspace, before);
}

// An existing output must keep its old contents when the input is refused.
TEST_P(Configuration, ConvertKeepsAnExistingOutput) {
  Workspace workspace;
  workspace.write("in", GetParam().content);
  workspace.write("out", "the user's file");
  const Workspace::Snapshot before = workspace.snapshot();
  EXPECT_EQ(workspace.run({"convert", "in", "out"}).status, 1);
  expect_untouched(workspace, before);
}

// Input and output are the same file, so a convert that opened its output before refusing would
// damage the input.
TEST_P(Configuration, ConvertInPlaceKeepsTheInput) {
  Workspace workspace;
  workspace.write("in", GetParam().content);
  const Workspace::Snapshot before = workspace.snapshot();
  const RunResult result = workspace.run({"convert", "in", "in"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, GetParam().error_in("in"));
  expect_untouched(workspace, before);
}

// Standard input is named "<stdin>" in messages, and the two progress lines reach standard error
// before the refusal.
TEST_P(Configuration, ConvertFromStandardInputWritesNothing) {
  Workspace workspace;
  const RunResult result = workspace.run({"convert", "-", "-"}, GetParam().content);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Reading from stdin...\nWriting to stdout...\n" + GetParam().error_in("<stdin>"));
  EXPECT_EQ(result.out, "");
}

// "Reading in..." comes before the refusal; with the bus empty, any message about a missing device
// would break the equality.
TEST_P(Configuration, ConfigureRefusesBeforeTheDevice) {
  Workspace workspace;
  workspace.write("in", GetParam().content);
  const Workspace::Snapshot before = workspace.snapshot();
  const RunResult result = workspace.run({"configure", "in"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Reading in...\n" + GetParam().error_in("in"));
  EXPECT_EQ(result.out, "");
  expect_untouched(workspace, before);
}

// "S7": built piece by piece, since GCC 12 sees a false overlap in "S" + string.
std::string symbol(int number) {
  std::string name = "S";
  name += std::to_string(number);
  return name;
}

std::vector<BadConfiguration> bad_texts() {
  std::string texts256;  // 256 different texts over two screens of 128 writes
  for (int screen = 0; screen < 2; ++screen) {
    texts256 += "screen\n";
    for (int i = 0; i < 128; ++i) texts256 += "write 0 0 \"t" + std::to_string(screen * 128 + i) + "\"\n";
  }
  std::string deep_cycle;  // S0 = S1, ..., S999 = S0
  for (int i = 0; i < 1000; ++i) deep_cycle += symbol(i) + " = " + symbol((i + 1) % 1000) + "\n";
  std::string doubling;  // S0 = S1 S1, ...: 2^40 words if nothing stopped it
  for (int i = 0; i < 40; ++i) doubling += symbol(i) + " = " + symbol(i + 1) + " " + symbol(i + 1) + "\n";
  return {
      // Lists of 256 entries.
      {"screens256", repeated("screen\n", 256), "256:1: error: more than 255 screens\n"},
      {"controls256", "screen\n" + repeated("control 0 0\n", 256), "257:1: error: more than 255 controls\n"},
      {"texts256", texts256, "258:11: error: more than 255 texts\n"},
      {"commands256", "screen\n" + repeated("write 0 0 1\n", 256), "257:1: error: more than 255 commands in one list\n"},
      {"sample_commands256", "screen\nsample 0\n" + repeated("clear 1\n", 256),
       "258:1: error: more than 255 commands in one list\n"},
      {"samples256", "screen\n" + repeated("sample\n", 256), "257:1: error: more than 255 samples in one screen\n"},
      {"control_screens256", "screen\ncontrol 0 " + repeated("0 ", 256) + "\n",
       "2:521: error: more than 255 screens in one control\n"},
      {"drivers256", "screen\ncontrol 0 " + repeated("0 ", 255) + "\ncontrol 1 0\n",
       "3:11: error: more than 255 controls driving one screen\n"},
      // Texts of 256 bytes.
      {"text256", "screen\nwrite 1 0 \"" + std::string(256, 'x') + "\"\n", "2:11: error: text longer than 255 bytes\n"},
      {"clear256", "screen\n\nwrite 1 0 \"" + std::string(256, ' ') + "\"\n",
       "3:11: error: clear of more than 255 columns\n"},
      // References beyond every list.
      {"control_pin24", "screen\ncontrol 24 0\n", "2:9: error: '24': pin out of range (0 to 23)\n"},
      {"sample_pin24", "screen\nsample 3 24\n", "2:10: error: '24': pin out of range (0 to 23)\n"},
      {"pin_wraps_to_24", "screen\nsample 280\n", "2:8: error: '280': pin out of range (0 to 23)\n"},
      {"row30", "screen\n  write 30 0 \"x\"\n", "2:9: error: '30': row out of range (0 to 29)\n"},
      {"screen_beyond", "control 1 manual 0\n\ncontrol 2 1\nscreen\n", "3:11: error: '1': no screen 1 (1 defined)\n"},
      {"screen_without_screens", "control 1 0\n", "1:11: error: '0': no screen 0 (0 defined)\n"},
      {"condition_beyond", "screen\nsample 1 2\nwhen 100\n",
       "3:6: error: '100': condition out of range (a sample of 2 pins has conditions 00 to 11)\n"},
      // Samples of 8 pins.
      {"sample_pins8", "screen\nsample 0 1 2 3\n 4 5 6 7\n", "3:8: error: '7': sample of more than 7 pins\n"},
      // Symbol chains that lead back to themselves, however long.
      {"symbol_self", "A = x A\nscreen\nwrite A\n", "3:7: error: 'A': symbol refers to itself\n"},
      {"symbol_cycle", "A = B\nB = C\nC = A\nscreen\nwrite A\n", "5:7: error: 'A': symbol refers to itself\n"},
      {"symbol_deep_cycle", deep_cycle + "screen\nwrite S500\n", "1002:7: error: 'S500': symbol refers to itself\n"},
      {"symbol_doubling", doubling + "S40 = 1\nscreen\nwrite S0\n",
       "43:7: error: text expands to more than 8388608 words\n"},
      {"symbol_twice", "A = 1\n\nA = 2\n", "3:1: error: 'A': symbol already defined\n"},
      // NUL bytes and binary noise in text.
      {"nul_in_text", bytes("screen\nwrite 0 0 \"a\0b\"\n"), "2:13: error: NUL byte in text\n"},
      {"nul_in_comment", bytes("screen\n# \0\n"), "2:3: error: NUL byte in text\n"},
      {"noise", bytes("screen\nwrite 0 0 \"ok\"\n\x80\xff\x7f ~\n"), bytes("3:1: error: '\x80\xff\\x7F': unknown keyword\n")},
      {"noise_without_line_ends", std::string(300, '\xA5'), "1:1: error: '" + std::string(300, '\xA5') + "': unknown keyword\n"},
      {"lone_magic_byte", "V", "1:1: error: 'V': unknown keyword\n"},
      // A long line is one line, whatever it holds.
      {"long_line", "screen\nwrite 0 0 \"" + std::string(5000, 'y') + "\"\n", "2:11: error: text longer than 255 bytes\n"},
      {"old_mac_line_ends", "screen\rwrite 0 0 \"x\"\r",
       "1:7: error: a carriage return without a line feed (old Mac line ends); save the text with Unix or "
       "Windows line ends\n"},
      {"old_mac_line_end_among_others", "# s\rscreen\r write 0 0 \"HI\"\r\n",
       "1:4: error: a carriage return without a line feed (old Mac line ends); save the text with Unix or "
       "Windows line ends\n"},
      // Statements out of place.
      {"unknown_keyword", "screen\n\n  frobnicate\n", "3:3: error: 'frobnicate': unknown keyword\n"},
      {"command_before_screens", "timeout 3\nwrite 0 0 \"x\"\n", "2:1: error: command specified before any screens\n"},
      {"sample_before_screens", "\nsample 1\n", "2:1: error: sample specified before any screens\n"},
      {"control_without_pin", "screen\ncontrol\n", "2:1: error: control: no control pin specified\n"},
      {"when_without_condition", "screen\nsample 1\nwhen 2\n",
       "3:1: error: when without a condition (binary digits, such as 01)\n"},
      {"text_without_quotes", "screen\nwrite 0 0 A\n",
       "2:11: error: 'A': unknown keyword (a text to write goes in double quotes: \"A\")\n"},
  };
}

std::vector<BadConfiguration> bad_images() {
  // Two controls: the first, ending in 0xFF, names screen 0 in the 255 zero bytes after it, so 8 +
  // 255 bytes reach offset 263. The second control's screen 00 then sits at byte 266 and is the
  // 256th driver of screen 0.
  std::string drivers256 = octets({0x56, 0x4C, 0x64, 0x00, 0x02, 0x00, 0x01, 0xFF});
  drivers256 += std::string(255, '\0') + octets({0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00});
  return {
      {"image_control_pin24", image_with(kControlPin, 24),
       "error: configuration image: byte 8: pin 24 is not below 24\n"},
      {"image_control_screen_beyond", image_with(kControlScreen, 1),
       "error: configuration image: byte 11: screen 1 is not below 1, the number of screens\n"},
      {"image_row30", image_with(kWriteRow, 30), "error: configuration image: byte 16: row 30 is not below 30\n"},
      {"image_clear_row255", image_with(kClearRow, 255), "error: configuration image: byte 26: row 255 is not below 30\n"},
      {"image_string_beyond", image_with(kWriteString, 1),
       "error: configuration image: byte 19: string 1 is not below 1, the number of texts\n"},
      {"image_string254", image_with(kWriteString, 254),
       "error: configuration image: byte 19: string 254 is not below 1, the number of texts\n"},
      {"image_sample_pins8", image_with(kSamplePinCount, 8),
       "error: configuration image: byte 21: a sample of 8 pins has more than 7\n"},
      {"image_sample_pin24", image_with(kSamplePin, 24), "error: configuration image: byte 22: pin 24 is not below 24\n"},
      {"image_drivers256", drivers256,
       "error: configuration image: byte 266: screen 0 is driven by more than 255 controls\n"},
      {"image_texts_beyond_end", octets({0x56, 0x4C, 0x64, 0xFF, 0x01, 'A'}),
       "error: configuration image: byte 6: the image ends where the length of a text was expected\n"},
      {"image_text_beyond_end", octets({0x56, 0x4C, 0x64, 0x01, 0xFF, 'A'}),
       "error: configuration image: byte 6: the image ends within a text of length 255\n"},
      {"image_magic_only", octets({0x56, 0x4C}), "error: configuration image: byte 2: the image ends where the timeout was expected\n"},
  };
}

// The generator names each test after its case, so names must be unique in a suite and be letters,
// digits and underscores only, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Text, Configuration, testing::ValuesIn(bad_texts()),
                         [](const auto& instance) { return instance.param.name; });
INSTANTIATE_TEST_SUITE_P(Image, Configuration, testing::ValuesIn(bad_images()),
                         [](const auto& instance) { return instance.param.name; });

// An image cut at every length: each one names the byte where it ends, and
// the shortest ones are no image at all.
TEST(CutImage, EveryLengthIsRefusedWhereItEnds) {
  Workspace workspace;
  const std::string image = octets(kImage);
  // Every length from 2 up to 29 cuts the 30-byte image short of its last field; each must be
  // refused at exactly the byte where it ends.
  for (size_t length = 2; length < image.size(); ++length) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    workspace.write("in", image.substr(0, length));
    // Taken again after each write, since the input changes with every length.
    const Workspace::Snapshot before = workspace.snapshot();
    const std::string where = "error: configuration image: byte " + std::to_string(length) + ": the image ends ";
    for (const char* command : {"convert", "configure"}) {
      const std::vector<std::string> args =
          command == std::string("convert") ? std::vector<std::string>{"convert", "in", "out"}
                                            : std::vector<std::string>{"configure", "in"};
      const RunResult result = workspace.run(args);
      EXPECT_EQ(result.status, 1) << command;
      // Only the two-argument configure prints "Reading in..." before the message; convert prints
      // the message alone.
      const std::string reading = args.size() == 2 ? "Reading in...\n" : "";
      EXPECT_TRUE(result.err.starts_with(reading + where)) << command << ": " << result.err;
      // One line from convert, two from configure, so nothing else may follow the refusal.
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), reading.empty() ? 1 : 2)
          << "one message line: " << result.err;
      expect_untouched(workspace, before);
    }
  }
  // The whole image is fine, and so is no input at all (an empty text).
  workspace.write("in", image);
  EXPECT_EQ(workspace.run({"convert", "in", "out"}).status, 0);
  workspace.write("in", "");
  EXPECT_EQ(workspace.run({"convert", "in", "out"}).status, 0);
  // An empty text converts to the two magic bytes, the timeout byte 0x64 and three counts of zero,
  // for texts, controls and screens, at the places kImage keeps them.
  EXPECT_EQ(workspace.read("out"), octets({0x56, 0x4C, 0x64, 0x00, 0x00, 0x00}));
}

// Large but legal: a symbol chain as long as the text, and texts of the
// longest length, go through.
TEST(LegalExtremes, DeepChainsAndLongestTextsConvert) {
  Workspace workspace;
  std::string chain;
  // 100000 symbols each name the next, so a chain with no cycle, far deeper than deep_cycle, must
  // resolve to 7.
  for (int i = 0; i < 100000; ++i) chain += symbol(i) + " = " + symbol(i + 1) + "\n";
  workspace.write("chain.conf", chain + "S100000 = 7\nscreen\nwrite S0\n");
  EXPECT_EQ(workspace.run({"convert", "chain.conf", "chain.bin"}).status, 0);
  // A comment line of 100001 characters, to show line length alone causes no refusal.
  workspace.write("ruler.conf", "#" + std::string(100000, '-') + "\nscreen\n");
  EXPECT_EQ(workspace.run({"convert", "ruler.conf", "ruler.bin"}).status, 0);
  // Each length sits exactly at its limit: a 255-byte write, a 255-column clear and 255 controls
  // on one screen.
  workspace.write("long.conf", "screen\nwrite 1 0 \"" + std::string(255, 'x') + "\"\nclear 2 0 \"" +
                                   std::string(255, ' ') + "\"\n" + repeated("control 0 0\n", 255));
  RunResult result = workspace.run({"convert", "long.conf", "long.bin"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Converting the image back to text checks that an image at these limits also reads back.
  result = workspace.run({"convert", "long.bin", "long.txt"});
  EXPECT_EQ(result.status, 0) << result.err;
}

// ---------------------------------------------------------------------------
// Files that cannot be read or written, for every command that reads a file.

struct FileCase {
  std::string name;
  std::vector<std::string> args;
  std::string error;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class Files : public testing::TestWithParam<FileCase> {
 protected:
  // What every case finds: a directory, a good configuration and an output
  // that is in the way.
  static void prepare(const Workspace& workspace) {
    // mkdir's result is not checked; if "dir" were missing, the directory cases would fail on
    // their messages.
    mkdir(workspace.path("dir").c_str(), 0755);
    workspace.write("good.conf", "screen\nwrite 0 0 \"HI\"\n");
    // A regular file, so a path that goes through it ends in "Not a directory".
    workspace.write("file", "a file, not a directory");
    // 2304 bytes, the least font-convert takes (see Charset), so the case with a missing output
    // directory fails on its output, not its input.
    workspace.write("charset", std::string(2304, '\x11'));
  }
};

TEST_P(Files, RefusedWithTheSystemsReason) {
  Workspace workspace;
  prepare(workspace);
  const Workspace::Snapshot before = workspace.snapshot();
  // Every expected message is the file's path and the system's text for the errno, with no "error:
  // " in front.
  const RunResult result = workspace.run(GetParam().args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, GetParam().error);
  EXPECT_EQ(result.out, "");
  expect_untouched(workspace, before);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, Files,
    testing::Values(
        FileCase{"convert_directory", {"convert", "dir", "out"}, "dir: Is a directory\n"},
        FileCase{"configure_directory", {"configure", "dir"}, "dir: Is a directory\n"},
        FileCase{"update_directory", {"update", "dir"}, "dir: Is a directory\n"},
        FileCase{"font_update_directory", {"font-update", "dir"}, "dir: Is a directory\n"},
        FileCase{"font_convert_directory", {"font-convert", "dir", "out"}, "dir: Is a directory\n"},
        FileCase{"convert_missing", {"convert", "missing.conf", "out"}, "missing.conf: No such file or directory\n"},
        FileCase{"configure_missing", {"configure", "missing.conf"}, "missing.conf: No such file or directory\n"},
        FileCase{"update_missing", {"update", "missing.hex"}, "missing.hex: No such file or directory\n"},
        FileCase{"font_update_missing", {"font-update", "missing"}, "missing: No such file or directory\n"},
        FileCase{"font_convert_missing", {"font-convert", "missing", "out"}, "missing: No such file or directory\n"},
        // An endless input is cut off instead of taking all memory.
        FileCase{"convert_endless_input", {"convert", "/dev/zero", "out"}, "/dev/zero: File too large\n"},
        FileCase{"update_endless_input", {"update", "/dev/zero"}, "/dev/zero: File too large\n"},
        FileCase{"font_convert_endless_input", {"font-convert", "/dev/zero", "out"}, "/dev/zero: File too large\n"},
        FileCase{"output_in_missing_directory", {"convert", "good.conf", "no/such/out.bin"},
                 "no/such/out.bin: No such file or directory\n"},
        FileCase{"output_below_a_file", {"convert", "good.conf", "file/out.bin"}, "file/out.bin: Not a directory\n"},
        FileCase{"output_is_a_directory", {"convert", "good.conf", "dir"}, "dir: Is a directory\n"},
        FileCase{"font_output_in_missing_directory", {"font-convert", "charset", "no/out"},
                 "no/out: No such file or directory\n"}),
    [](const auto& instance) { return instance.param.name; });

// Permissions do not stop root, so these cases need another user.
class Permissions : public testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body as well.
    if (geteuid() == 0) GTEST_SKIP() << "root reads and writes whatever the permissions say";
  }
};

TEST_F(Permissions, UnreadableInputIsRefusedByEveryCommand) {
  Workspace workspace;
  workspace.write("secret", "screen\n");
  // Mode 0 drops every permission, so each of the five commands must fail on opening the file,
  // before it reads any content.
  chmod(workspace.path("secret").c_str(), 0);
  const Workspace::Snapshot before = workspace.snapshot();
  const std::vector<std::vector<std::string>> commands = {
      {"convert", "secret", "out"}, {"configure", "secret"},          {"update", "secret"},
      {"font-update", "secret"},    {"font-convert", "secret", "out"}};
  for (const auto& args : commands) {
    const RunResult result = workspace.run(args);
    EXPECT_EQ(result.status, 1) << args[0];
    EXPECT_EQ(result.err, "secret: Permission denied\n") << args[0];
  }
  expect_untouched(workspace, before);
}

TEST_F(Permissions, OutputInAReadOnlyDirectoryIsRefused) {
  Workspace workspace;
  workspace.write("good.conf", "screen\n");
  workspace.write("charset", std::string(2304, '\x11'));
  // Mode 0555 allows listing but not creating files, so both outputs are refused when they are
  // created.
  mkdir(workspace.path("locked").c_str(), 0555);
  const Workspace::Snapshot before = workspace.snapshot();
  RunResult result = workspace.run({"convert", "good.conf", "locked/out.bin"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "locked/out.bin: Permission denied\n");
  result = workspace.run({"font-convert", "charset", "locked/font"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "locked/font: Permission denied\n");
  expect_untouched(workspace, before);
}

// ---------------------------------------------------------------------------
// Firmware, fonts and character sets.

struct BadUpload {
  std::string name;
  // The extension decides how update reads it: .hex through the Intel HEX parser, which prints
  // kParsing first, and .bin as raw bytes, which prints nothing before its message.
  std::string file;     // its name decides .hex or .bin
  std::string content;
  std::vector<std::string> command;  // the file's name follows
  std::string error;
};

void PrintTo(const BadUpload& c, std::ostream* os) { *os << c.name; }

class Upload : public testing::TestWithParam<BadUpload> {};

TEST_P(Upload, RefusedBeforeTheDevice) {
  Workspace workspace;
  workspace.write(GetParam().file, GetParam().content);
  const Workspace::Snapshot before = workspace.snapshot();
  std::vector<std::string> args = GetParam().command;
  args.push_back(GetParam().file);
  const RunResult result = workspace.run(args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, GetParam().error);
  EXPECT_EQ(result.out, "");
  expect_untouched(workspace, before);
}

// The parser prints this without a line end, and "FAILED!" or "OK" then finishes the line.
const std::string kParsing = "Trying to parse Intel HEX format...";

INSTANTIATE_TEST_SUITE_P(
    Catalogue, Upload,
    testing::Values(
        BadUpload{"hex_without_end_record", "fw.hex", ":0400000001020304F2\n", {"update"},
                  kParsing + "FAILED!\nfw.hex: Invalid argument\n"},
        BadUpload{"hex_empty", "fw.hex", "", {"update"}, kParsing + "FAILED!\nfw.hex: Invalid argument\n"},
        BadUpload{"hex_only_noise", "fw.hex", bytes("\x01\xff garbage\0:zz\n"), {"update"},
                  kParsing + "FAILED!\nfw.hex: Invalid argument\n"},
        BadUpload{"hex_data_at_0x20000", "fw.hex", ":020000040002F8\n:0100000055AA\n:00000001FF\n", {"update"},
                  kParsing + "FAILED!\nerror: fw.hex:2: data at address 0x20000 lies beyond the 128 KiB image\n"},
        BadUpload{"hex_data_across_0x20000", "fw.hex", ":020000040001F9\n\n:02FFFF00AABB9B\n:00000001FF\n", {"update"},
                  kParsing + "FAILED!\nerror: fw.hex:3: data at address 0x20000 lies beyond the 128 KiB image\n"},
        BadUpload{"hex_segment_beyond", "fw.hex", ":02000002F0000C\n:01FFFF0055AC\n:00000001FF\n", {"update"},
                  kParsing + "FAILED!\nerror: fw.hex:2: data at address 0xFFFFF lies beyond the 128 KiB image\n"},
        BadUpload{"hex_beyond_flash", "fw.hex", ":020000021000EC\n:020000001122CB\n:00000001FF\n", {"update"},
                  kParsing + "OK\nParsed 2 bytes starting at 0x10000\n"
                             "error: image of 2 bytes at 0x10000 reaches beyond flash address 0xFFFF\n"},
        BadUpload{"hex_broken_address_record", "fw.hex", ":0300000412\n:0100000055AA\n:00000001FF\n", {"update"},
                  kParsing + "FAILED!\nerror: fw.hex:1: the record ends before its checksum\n"},
        BadUpload{"hex_checksum_mismatch", "fw.hex", ":0400000001020304F2\r\n:0400040005060708DA\r\n:00000001FF\r\n",
                  {"update"}, kParsing + "FAILED!\nerror: fw.hex:2: checksum is 0xDA, the record needs 0xDE\n"},
        BadUpload{"hex_end_record_damaged", "fw.hex", ":0400000001020304F2\n:00000001FE\n", {"update"},
                  kParsing + "FAILED!\nerror: fw.hex:2: checksum is 0xFE, the record needs 0xFF\n"},
        BadUpload{"hex_without_data", "fw.hex", ":00000001FF\n", {"update"},
                  kParsing + "OK\nerror: fw.hex: no firmware in the file\n"},
        BadUpload{"bin_empty", "fw.bin", "", {"update"}, "error: fw.bin: no firmware in the file\n"},
        BadUpload{"bin_beyond_flash", "fw.bin", std::string(65537, '\x5A'), {"update"},
                  "error: image of 65537 bytes at 0x0 reaches beyond flash address 0xFFFF\n"},
        BadUpload{"firmware_of_another_kind", "fw.elf", "\x7f" "ELF", {"update"},
                  "error: fw.elf is an ELF program, not firmware; 'avr-objcopy -O ihex fw.elf firmware.hex' makes "
                  "Intel HEX of it, which 'vistalume update firmware.hex' installs\n"},
        BadUpload{"firmware_named_otherwise", "fw.txt", std::string(100, '\0'), {"update"},
                  "error: please supply firmware as a .bin or .hex file\n"},
        BadUpload{"font_empty", "font", "", {"font-update"}, "error: font file must be at least 768 bytes\n"},
        BadUpload{"font_short", "font", std::string(767, '\x33'), {"font-update"},
                  "error: font file must be at least 768 bytes\n"}),
    [](const auto& instance) { return instance.param.name; });

TEST(Charset, OneByteShortIsRefusedAndNothingWritten) {
  Workspace workspace;
  // 2303 bytes, one short of the 2304 that font-convert needs.
  workspace.write("chars", std::string(2303, '\x42'));
  workspace.write("old-font", "the user's font");
  const Workspace::Snapshot before = workspace.snapshot();
  // Three outputs: one that does not exist and must not be created, one holding the user's font
  // that must keep it, and the input itself, which must not be cut or rewritten.
  for (const char* output : {"new-font", "old-font", "chars"}) {
    const RunResult result = workspace.run({"font-convert", "chars", output});
    EXPECT_EQ(result.status, 1) << output;
    EXPECT_EQ(result.err, "error: input file must be at least 2304 bytes\n") << output;
    expect_untouched(workspace, before);
  }
  // An empty input gets the same message, with nothing extra for the case of no bytes at all.
  workspace.write("chars", "");
  EXPECT_EQ(workspace.run({"font-convert", "chars", "new-font"}).err,
            "error: input file must be at least 2304 bytes\n");
}

}  // namespace
}  // namespace vl::catalogue
