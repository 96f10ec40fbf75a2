// The command line through the real binary: options, the choice of command,
// the mistakes a user makes on it, and what convert, font-convert and
// preview write. Each case starts in a workspace holding the files of data/
// and checks the exit status, both streams exactly, and which files the run
// created or changed (bytes and modification times). The same cases run
// against the Windows build under Wine (see workspace.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "build_info.h"
#include "workspace.h"

#ifndef VL_CLI_DIR
#error "VL_CLI_DIR must name tests/cli"
#endif
#ifndef VL_EXAMPLES_DIR
#error "VL_EXAMPLES_DIR must name examples/"
#endif

namespace vl::cli {
namespace {

using test::Output;
using test::RunResult;
using test::Workspace;

std::string source(const std::string& relative) {
  return test::read_whole(std::string(VL_CLI_DIR) + "/" + relative);
}

// Help and version are text; everything else on standard output carries a
// file's bytes, which no system may change.
const std::string kHelp = test::text_stream(source("expected/help.out"));
const std::string kVersion = test::text_stream(source("expected/version.out"));
const std::string kBroken = source("data/broken.conf");
const std::string kText = source("data/example.conf");
const std::string kImage = source("data/example.bin");
const std::string kPrinted = source("data/example.printed.conf");
const std::string kPreview = source("expected/preview-example.out");

// The memory report of the example, converted either way: the EEPROM figure
// is its image's size also when the output is text.
const std::string kReport =
    "SRAM:\t 1228 of 16384 bytes used (15156 bytes free)\n"
    "EEPROM:\t   93 of  4096 bytes used ( 4003 bytes free)\n";
const std::string kTry = "Try 'vistalume --help'.\n";
const std::string kBootHelp = test::text_stream(
    "Usage: vistalume boot\n"
    "\n"
    "  make device enter bootloader mode\n"
    "  The name may be shortened down to 'b'.\n"
    "\n"
    "  Options:\n"
    "      -d, --device SPEC  : the device to use: its place on the bus or its serial number (see list)\n"
    "          --wait SECONDS : how long to wait for the device to leave or come back (default 9)\n");
// The refusal of kBroken read from file.
std::string broken_line(const std::string& file) { return file + ":3:5: error: 'wirte': unknown keyword\n"; }
// Windows shows a device without WinUSB bound to it to no program but its
// own: a device that is not found may be such a one. On Linux, one the user
// may not open is not found either.
const std::string kAbsenceHint =
    test::windows_tool()
        ? "hint: if the device is plugged in, bind the WinUSB driver to 1D50:6100 and 16C0:05DC, for "
          "instance with Zadig (see README-Windows.txt)\n"
        : "hint: is it plugged in, and does 'lsusb' list 1D50:6100 or 16C0:05DC? If it does, the udev rule " +
              std::string(vl::kUdevRule) +
              " lets you open it (the package installs it; from source, 'sudo cmake --install BUILD-DIR'; then "
              "replug the device), and only while you are logged in at the computer itself\n";
const std::string kFirmwareLine = "error: failed to open the Vistalume device (1D50:6100)\n";
const std::string kNoFirmware = kFirmwareLine + kAbsenceHint;
const std::string kNoDevice =
    kFirmwareLine + "error: failed to open the Bootloader device (16C0:05DC)\n" + kAbsenceHint;

class CommandLine : public testing::Test {
 protected:
  CommandLine() {
    workspace_.copy_from(std::string(VL_CLI_DIR) + "/data");
    std::filesystem::create_directory(workspace_.path("backup"));
    std::filesystem::create_directory(workspace_.path("dir"));
  }

  // One run with its whole expectation.
  void expect_run(const std::vector<std::string>& args, int status, const std::string& out, const std::string& err,
                  const std::string& input = "", Output output = Output::kCaptured) {
    RunResult result = workspace_.run(args, input, output);
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, err);
  }

  Workspace workspace_;
};

// ---------------------------------------------------------------------------
// Runs that write no file: every file stays as it was.

struct Case {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  std::string input = "";
  Output output = Output::kCaptured;
  std::vector<std::pair<std::string, std::string>> files = {};  // written before the run
  const char* not_on_windows = nullptr;                         // why the case cannot run there
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Refused : public CommandLine, public testing::WithParamInterface<Case> {};

TEST_P(Refused, ExactStreamsAndNoFileChanged) {
  const Case& c = GetParam();
  if (c.not_on_windows && test::windows_tool()) GTEST_SKIP() << c.not_on_windows;
  for (const auto& [name, content] : c.files) workspace_.write(name, content);
  const Workspace::Snapshot before = workspace_.snapshot();
  expect_run(c.args, c.status, c.out, c.err, c.input, c.output);
  EXPECT_EQ(workspace_.snapshot(), before) << "the run created, changed or removed a file";
}

INSTANTIATE_TEST_SUITE_P(
    Options, Refused,
    testing::Values(
        // What the user asked for ends with status 0; the first option decides.
        Case{"help", {"-h"}, 0, kHelp, ""}, Case{"help_long", {"--help"}, 0, kHelp, ""},
        Case{"version", {"-v"}, 0, kVersion, ""}, Case{"version_long", {"--version"}, 0, kVersion, ""},
        Case{"first_option_decides", {"-v", "-h", "convert", "a", "b"}, 0, kVersion, ""},
        Case{"help_command", {"help"}, 0, kHelp, ""},
        Case{"help_of_a_command", {"help", "b"}, 0, kBootHelp, ""},
        Case{"help_option_of_a_command", {"boot", "--help"}, 0, kBootHelp, ""},
        Case{"help_of_no_command", {"help", "bootx"}, 1, "", "error: 'bootx' is not a command; did you mean 'boot'?\n" + kTry},
        // A mistake on the command line says what it is and where help is.
        Case{"unknown_option", {"-x"}, 1, "", "error: unknown option '-x'\n" + kTry},
        Case{"unknown_long_option", {"--verbose", "convert", "a", "b"}, 1, "",
             "error: unknown option '--verbose'\n" + kTry},
        Case{"shortened_option", {"preview", "example.conf", "--sc", "3"}, 1, "", "error: unknown option '--sc'\n" + kTry},
        Case{"option_with_argument", {"--help=all"}, 1, "", "error: option '--help' takes no value\n" + kTry},
        Case{"option_without_value", {"preview", "example.conf", "--screen"}, 1, "",
             "error: option '--screen' needs a value\n" + kTry},
        // An option the command does not take is refused before anything is
        // read or written, by the name it was given.
        Case{"foreign_options", {"convert", "example.conf", "out.bin", "--png", "x.png", "--watch", "--no-verify"}, 1,
             "", "error: convert does not take --png; see 'vistalume help convert'\n"},
        Case{"foreign_short_option", {"-dA1B2", "list"}, 1, "", "error: list does not take -d; see 'vistalume help list'\n"},
        Case{"foreign_option_of_configure_by_name", {"example.conf", "--no-verify"}, 1, "",
             "error: configure does not take --no-verify; see 'vistalume help configure'\n"},
        // A failed write to standard output fails the run.
        Case{"help_to_full_disk", {"-h"}, 1, "", "standard output: No space left on device\n", "", Output::kFull, {},
             "Wine's C library reports a failed write to a redirected standard output without its reason"},
        Case{"version_to_closed_output", {"-v"}, 1, "", "standard output: Bad file descriptor\n", "",
             Output::kClosed},
        Case{"convert_to_full_disk", {"convert", "example.conf", "-"}, 1, "",
             "Writing to stdout...\nstandard output: No space left on device\n", "", Output::kFull},
        // The stream's own name is the stream, never a file to replace.
        Case{"convert_to_dev_stdout_on_full_disk", {"convert", "example.conf", "/dev/stdout"}, 1, "",
             "standard output: No space left on device\n", "", Output::kFull, {},
             "Windows has no /dev/stdout"}),
    [](const auto& instance) { return instance.param.name; });

// A command line that selects no command says why, then shows the help; a
// word that looks like a file is one, and never reaches the device.
INSTANTIATE_TEST_SUITE_P(
    Words, Refused,
    testing::Values(
        Case{"no_words", {}, 1, kHelp, ""},
        Case{"unknown_word", {"x"}, 1, "", "error: 'x' is not a command\n" + kTry},
        Case{"too_short_a_word", {"i"}, 1, "", "error: 'i' is not a command; did you mean 'identify'?\n" + kTry},
        // No slip of the keyboard reaches the device.
        Case{"no_first_letter_choice", {"bakup"}, 1, "", "error: 'bakup' is not a command\n" + kTry},
        Case{"no_longer_word_choice", {"bootloader"}, 1, "", "error: 'bootloader' is not a command\n" + kTry},
        Case{"restore_is_no_reset", {"restore"}, 1, "", "error: 'restore' is not a command\n" + kTry},
        Case{"update_is_exact", {"updates", "fw.hex"}, 1, "",
             "error: 'updates' is not a command; did you mean 'update'?\n" + kTry},
        Case{"convert_needs_two_names", {"convert", "a"}, 1, "", "error: convert needs an output file\n" + kTry},
        Case{"convert_alone", {"convert"}, 1, "", "error: convert needs an input file\n" + kTry},
        Case{"configure_takes_one_name", {"configure", "a", "b"}, 1, "",
             "error: 'b' is one word too many for configure\n" + kTry},
        Case{"four_words", {"convert", "a", "b", "c"}, 1, "",
             "error: 'c' is one word too many for convert\n" + kTry},
        Case{"missing_file_word", {"bakcup.conf"}, 1, "", "bakcup.conf: No such file or directory\n"},
        Case{"missing_ready_word", {"rady.conf"}, 1, "", "rady.conf: No such file or directory\n"},
        Case{"missing_path_word", {"examples/rady"}, 1, "", "examples/rady: No such file or directory\n"},
        Case{"directory_word", {"backup"}, 1, "", "backup: Is a directory\n"},
        // The device commands are chosen, and each fails early: on a file,
        // or on the empty bus.
        Case{"select_boot", {"bo"}, 1, "", kNoFirmware}, Case{"select_reset", {"r"}, 1, "", kNoDevice},
        Case{"select_identify", {"id"}, 1, "", kNoDevice},
        Case{"select_configure", {"conf", "broken.conf"}, 1, "", "Reading broken.conf...\n" + broken_line("broken.conf")},
        Case{"select_configure_stdin", {"-"}, 1, "", "Reading from stdin...\nReading -...\n" + broken_line("<stdin>"), kBroken},
        // After "--" a name that begins with a dash is a file, not standard input.
        Case{"select_configure_dash_name", {"--", "-x.conf"}, 1, "", "Reading -x.conf...\n" + broken_line("-x.conf"), kText,
             Output::kCaptured, {{"-x.conf", kBroken}}},
        Case{"select_file_first", {"boot"}, 1, "", "Reading boot...\n" + broken_line("boot"), "", Output::kCaptured,
             {{"boot", kBroken}}},
        Case{"select_configure_name_beyond_ascii", {"Bildschirm-äΩ.conf"}, 1, "",
             "Reading Bildschirm-äΩ.conf...\n" + broken_line("Bildschirm-äΩ.conf"), "", Output::kCaptured,
             {{"Bildschirm-äΩ.conf", kBroken}}},
        Case{"select_update", {"update", "fw.hex"}, 1, "", "fw.hex: No such file or directory\n"},
        Case{"select_font_update", {"font-update", "font.bin"}, 1, "", "font.bin: No such file or directory\n"},
        Case{"select_font_convert", {"font-convert", "chars.bin", "font.bin"}, 1, "",
             "chars.bin: No such file or directory\n"}),
    [](const auto& instance) { return instance.param.name; });

// A conversion that fails writes nothing and leaves an existing output alone.
INSTANTIATE_TEST_SUITE_P(
    FailedConversions, Refused,
    testing::Values(
        Case{"keeps_output", {"convert", "broken.conf", "example.bin"}, 1, "", broken_line("broken.conf")},
        Case{"writes_nothing", {"convert", "broken.conf", "-"}, 1, "", "Writing to stdout...\n" + broken_line("broken.conf")},
        Case{"missing_input", {"convert", "missing.conf", "out.bin"}, 1, "", "missing.conf: No such file or directory\n"},
        Case{"missing_name_beyond_ascii", {"convert", "fehlt-äΩ.conf", "out.bin"}, 1, "",
             "fehlt-äΩ.conf: No such file or directory\n"},
        Case{"directory_input", {"convert", "dir", "out.bin"}, 1, "", "dir: Is a directory\n"},
        Case{"unwritable_output", {"convert", "example.conf", "no/such/dir/out.bin"}, 1, "",
             "no/such/dir/out.bin: No such file or directory\n"},
        Case{"full_disk", {"convert", "example.conf", "/dev/full"}, 1, "", "/dev/full: No space left on device\n", "",
             Output::kCaptured, {}, "Windows has no /dev/full, and Wine shows it as no file"},
        Case{"strict_refuses_a_warning", {"--strict", "convert", "wide.conf", "out.bin"}, 1, "",
             "SRAM:\t  962 of 16384 bytes used (15422 bytes free)\n"
             "EEPROM:\t   16 of  4096 bytes used ( 4080 bytes free)\n"
             "wide.conf:2:2: error: write starts at column 60; a row ends at column 51\n",
             "", Output::kCaptured, {{"wide.conf", "screen\n write 0 60 \"A\"\n"}}},
        Case{"strict_keeps_the_output", {"--strict", "convert", "wide.conf", "example.bin"}, 1, "",
             "SRAM:\t  962 of 16384 bytes used (15422 bytes free)\n"
             "EEPROM:\t   16 of  4096 bytes used ( 4080 bytes free)\n"
             "wide.conf:2:2: error: write starts at column 60; a row ends at column 51\n",
             "", Output::kCaptured, {{"wide.conf", "screen\n write 0 60 \"A\"\n"}}}),
    [](const auto& instance) { return instance.param.name; });

// Firmware given where a configuration belongs points to update; nothing
// is written or sent.
const std::string kHexFirmware = ":100000000C9434000C9446000C9446000C94460046\n:00000001FF\n";
const std::string kBinaryFirmware = test::octets({0x0C, 0x94, 0x34, 0x00, 0x0C, 0x94, 0x46, 0x00, 0x11, 0x24, 0x1F,
                                                  0xBE, 0xCF, 0xEF, 0xD4, 0xE0, 0xDE, 0xBF, 0xCD, 0xBF});
INSTANTIATE_TEST_SUITE_P(
    NotAConfiguration, Refused,
    testing::Values(
        Case{"configure_hex", {"fw.hex"}, 1, "",
             "Reading fw.hex...\nerror: fw.hex is Intel HEX firmware, not a configuration; use 'vistalume update "
             "fw.hex'\n",
             "", Output::kCaptured, {{"fw.hex", kHexFirmware}}},
        Case{"convert_hex", {"convert", "fw.hex", "out.bin"}, 1, "",
             "error: fw.hex is Intel HEX firmware, not a configuration; use 'vistalume update fw.hex'\n", "",
             Output::kCaptured, {{"fw.hex", kHexFirmware}}},
        Case{"convert_hex_from_stdin", {"convert", "-", "out.bin"}, 1, "",
             "Reading from stdin...\nerror: standard input is Intel HEX firmware, not a configuration; use "
             "'vistalume update FILE'\n",
             kHexFirmware},
        Case{"configure_binary_firmware", {"configure", "fw.bin"}, 1, "",
             "Reading fw.bin...\nerror: fw.bin is binary data (20 bytes), not a configuration; firmware is "
             "installed with 'vistalume update fw.bin'\n",
             "", Output::kCaptured, {{"fw.bin", kBinaryFirmware}}}),
    [](const auto& instance) { return instance.param.name; });

// Files by what they are, against the commands that take a file and no
// device: each names what it got and the command that takes it.
const std::string kPng = test::octets({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
const std::string kElf = test::octets({0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0x53, 0});
const std::string kFontFile(768, '\x18');
const std::string kCharset(4096, '\x18');
const std::string kPngRefused = "error: pic.png is a PNG picture, not a configuration; no vistalume command takes it\n";
INSTANTIATE_TEST_SUITE_P(
    FileKinds, Refused,
    testing::Values(
        Case{"convert_png", {"convert", "pic.png", "out.bin"}, 1, "", kPngRefused, "", Output::kCaptured,
             {{"pic.png", kPng}}},
        Case{"convert_jpeg", {"convert", "pic.jpg", "out.bin"}, 1, "",
             "error: pic.jpg is a JPEG picture, not a configuration; no vistalume command takes it\n", "",
             Output::kCaptured, {{"pic.jpg", test::octets({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'})}}},
        Case{"convert_zip", {"convert", "examples.zip", "out.bin"}, 1, "",
             "error: examples.zip is a ZIP archive, not a configuration; unpack it and name the file inside\n", "",
             Output::kCaptured, {{"examples.zip", test::octets({'P', 'K', 3, 4, 20, 0, 0, 0})}}},
        Case{"convert_charset", {"convert", "chargen", "out.bin"}, 1, "",
             "error: chargen is a C64 character set (4096 bytes), not a configuration; 'vistalume font-convert "
             "chargen FONT' makes a font of it\n",
             "", Output::kCaptured, {{"chargen", kCharset}}},
        Case{"preview_png", {"preview", "pic.png"}, 1, "", kPngRefused, "", Output::kCaptured, {{"pic.png", kPng}}},
        Case{"preview_hex", {"preview", "fw.hex"}, 1, "",
             "error: fw.hex is Intel HEX firmware, not a configuration; use 'vistalume update fw.hex'\n", "",
             Output::kCaptured, {{"fw.hex", kHexFirmware}}},
        Case{"preview_font", {"preview", "font.bin", "--png", "out.png"}, 1, "",
             "error: font.bin is a font (768 bytes), not a configuration; use 'vistalume font-update font.bin'\n", "",
             Output::kCaptured, {{"font.bin", kFontFile}}},
        Case{"preview_elf", {"preview", "fw.elf", "--html", "page.html"}, 1, "",
             "error: fw.elf is an ELF program, not a configuration; 'avr-objcopy -O ihex fw.elf firmware.hex' makes "
             "Intel HEX of it, which 'vistalume update firmware.hex' installs\n",
             "", Output::kCaptured, {{"fw.elf", kElf}}},
        Case{"web_pdf", {"web", "new.html", "manual.pdf"}, 1, "",
             "error: manual.pdf is a PDF document, not a configuration; no vistalume command takes it\n", "",
             Output::kCaptured, {{"manual.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"}}},
        Case{"font_convert_png", {"font-convert", "pic.png", "f.bin"}, 1, "",
             "error: pic.png is a PNG picture, not a C64 character set; no vistalume command takes it\n", "",
             Output::kCaptured, {{"pic.png", kPng}}},
        Case{"font_convert_font", {"font-convert", "font.bin", "f.bin"}, 1, "",
             "error: font.bin is a font (768 bytes), not a C64 character set; it is a font already; use 'vistalume "
             "font-update font.bin'\n",
             "", Output::kCaptured, {{"font.bin", kFontFile}}},
        Case{"font_convert_text", {"font-convert", "example.conf", "f.bin"}, 1, "",
             "error: example.conf is text, not a C64 character set; a configuration is stored with 'vistalume "
             "configure example.conf'\n"},
        Case{"font_convert_hex", {"font-convert", "fw.hex", "f.bin"}, 1, "",
             "error: fw.hex is Intel HEX firmware, not a C64 character set; use 'vistalume update fw.hex'\n", "",
             Output::kCaptured, {{"fw.hex", kHexFirmware}}}),
    [](const auto& instance) { return instance.param.name; });

// preview refuses what convert and font-update refuse, before any picture.
INSTANTIATE_TEST_SUITE_P(
    Preview, Refused,
    testing::Values(
        Case{"no_such_screen", {"preview", "example.conf", "--screen", "2"}, 1, "",
             "error: no screen 2 to show: the configuration has screens 0 to 1\n"},
        Case{"no_such_list", {"preview", "example.conf", "--when", "0=100"}, 1, "",
             "error: sample 0 of screen 1 has no list when 100 (it has 00 to 11)\n"},
        Case{"bad_option", {"preview", "example.conf", "--scale", "9"}, 1, "", "error: --scale '9': a scale is 1 to 8\n" + kTry},
        Case{"broken", {"preview", "broken.conf", "--png", "out.png"}, 1, "", broken_line("broken.conf")},
        Case{"missing_input", {"preview", "missing.conf"}, 1, "", "missing.conf: No such file or directory\n"},
        Case{"font_missing", {"preview", "example.conf", "--png", "out.png", "--font", "font.bin"}, 1, "",
             "font.bin: No such file or directory\n"},
        Case{"font_short", {"preview", "example.conf", "--png", "out.png", "--font", "short.bin"}, 1, "",
             "error: font file must be at least 768 bytes\n", "", Output::kCaptured,
             {{"short.bin", std::string(767, '\0')}}},
        // A picture is drawn only of every file asked for.
        Case{"picture_of_several_with_one_missing", {"preview", "example.conf", "missing.conf", "--png", "out.png"}, 1,
             "", "missing.conf: No such file or directory\n"},
        // A mistyped output name must not turn a configuration into a picture.
        Case{"picture_over_a_configuration", {"preview", "example.conf", "--png", "example.conf"}, 1, "",
             "error: example.conf: not a PNG picture, and --png replaces only a PNG picture; name a new file\n"},
        Case{"page_over_a_configuration", {"preview", "example.conf", "--html", "example.bin"}, 1, "",
             "error: example.bin: not an HTML page, and --html replaces only an HTML page; name a new file\n"},
        Case{"picture_too_tall", {"preview", "many.conf", "many.conf", "--png", "out.png", "--scale", "8"}, 1, "",
             "warning: the configuration needs 17829 bytes of SRAM; the device has 16384\n"
             "warning: the configuration needs 17829 bytes of SRAM; the device has 16384\n"
             "error: a picture of 500 screens at scale 8 would be 1007984 pixels high; a PNG file holds at most "
             "1000000: show fewer screens (--screen) or choose a smaller --scale\n",
             "", Output::kCaptured, {{"many.conf", [] {
               std::string text;
               for (int k = 0; k < 250; ++k) text += "screen\n";
               return text;
             }()}}},
        Case{"page_of_two_files", {"preview", "example.conf", "example.bin", "--html", "page.html"}, 1, "",
             "error: --html shows one file: name one\n"},
        Case{"watch_of_standard_input", {"preview", "-", "--watch"}, 1, "",
             "error: --watch follows a file as it is saved, not standard input: name the file\n"},
        Case{"watch_of_a_picture_on_standard_output", {"preview", "example.conf", "--watch", "--png", "-"}, 1, "",
             "error: --watch writes the picture again at every save: name a file for --png\n"},
        Case{"font_short_to_font_update", {"font-update", "short.bin"}, 1, "",
             "error: font file must be at least 768 bytes\n", "", Output::kCaptured,
             {{"short.bin", std::string(767, '\0')}}}),
    [](const auto& instance) { return instance.param.name; });

// web writes a page over one of its own (or a preview page) only, opens with
// a file's text (an image's as convert prints it), and refuses firmware.
TEST_F(CommandLine, WebWritesItsOwnPageOnly) {
  const RunResult first = workspace_.run({"web", "page.html"});
  if (first.err.find("built without its web page") != std::string::npos) GTEST_SKIP() << first.err;
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string page = workspace_.read("page.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 100);
  EXPECT_NE(page.find("<title>vistalume web</title>"), std::string::npos);
  EXPECT_LE(page.size(), 1500000u) << "a page to mail and to keep in a package";

  expect_run({"web", "page.html", "example.bin"}, 0, "", "");
  const std::string opened = workspace_.read("page.html");
  EXPECT_NE(opened.find("<title>example.bin \u2013 vistalume web</title>"), std::string::npos);
  // The printed text, as the page's script carries it.
  std::string printed = "\"text\":\"";
  for (char c : kPrinted) {
    printed += c == '\n' ? std::string("\\u000a") : c == '"' ? std::string("\\\"") : std::string(1, c);
  }
  EXPECT_NE(opened.find(printed + "\""), std::string::npos);

  const RunResult piped = workspace_.run({"web", "-"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, page);

  ASSERT_EQ(workspace_.run({"preview", "example.conf", "--html", "preview.html"}).status, 0);
  expect_run({"web", "preview.html"}, 0, "", "");
  workspace_.write("firmware.hex", ":100000000C9434000C9451000C9451000C945100B0\n");
  const Workspace::Snapshot before = workspace_.snapshot();
  expect_run({"web", "example.conf"}, 1, "",
             "error: example.conf: not a page vistalume wrote, and web replaces only its own; name a new file\n");
  expect_run({"web", "new.html", "firmware.hex"}, 1, "",
             "error: firmware.hex is Intel HEX firmware, not a configuration; use 'vistalume update firmware.hex'\n");
  expect_run({"web", "new.html", "missing.conf"}, 1, "", "missing.conf: No such file or directory\n");
  EXPECT_EQ(workspace_.snapshot(), before) << "a refused run wrote a file";
}

// ---------------------------------------------------------------------------
// Conversions: the output's suffix decides its form where the tool knows it
// (.conf, .txt: text; .bin: image), otherwise it is the other form.

TEST_F(CommandLine, ConvertFollowsTheOutputsSuffix) {
  const struct {
    std::vector<std::string> args;
    std::string output;
    std::string expected;
    std::string report;
  } cases[] = {
      {{"convert", "example.conf", "out.img"}, "out.img", kImage, kReport},
      {{"conv", "example.bin", "out"}, "out", kPrinted, kReport},
      {{"convert", "example.conf", "out.conf"}, "out.conf", kPrinted, kReport},
      {{"convert", "example.conf", "OUT.TXT"}, "OUT.TXT", kPrinted, kReport},
      {{"convert", "example.bin", "out.Bin"}, "out.Bin", kImage, kReport},
  };
  for (const auto& c : cases) {
    expect_run(c.args, 0, "", c.report);
    EXPECT_EQ(workspace_.read(c.output), c.expected) << c.output;
    EXPECT_FALSE(workspace_.exists(c.output + "~")) << c.output;
  }
}

// File names reach the tool whatever their letters, on Windows whatever the
// system's code page.
TEST_F(CommandLine, ConvertNamesBeyondAscii) {
  workspace_.write("Bildschirm-äΩ.conf", kText);
  expect_run({"convert", "Bildschirm-äΩ.conf", "Bild-Ω.bin"}, 0, "", kReport);
  EXPECT_EQ(workspace_.read("Bild-Ω.bin"), kImage);
}

// Backslashes and drive letters are ordinary paths on Windows; Wine shows the
// root of the Linux file system as drive Z:.
TEST_F(CommandLine, ConvertWindowsPaths) {
  if (!test::windows_tool()) GTEST_SKIP() << "only Windows reads a backslash as a separator";
  std::filesystem::create_directory(workspace_.path("sub"));
  workspace_.write("sub/example.conf", kText);
  std::string output = "Z:" + workspace_.path("sub/out.bin");
  std::ranges::replace(output, '/', '\\');
  expect_run({"convert", "sub\\example.conf", output}, 0, "", kReport);
  EXPECT_EQ(workspace_.read("sub/out.bin"), kImage);
}

TEST_F(CommandLine, ConvertBetweenStandardStreams) {
  expect_run({"convert", "-", "-"}, 0, kImage, "Reading from stdin...\nWriting to stdout...\n" + kReport, kText);
  expect_run({"conv", "-", "-"}, 0, kPrinted, "Reading from stdin...\nWriting to stdout...\n" + kReport,
             kImage);
}

TEST_F(CommandLine, ConvertNamesThatBeginWithADashAfterDoubleDash) {
  workspace_.write("-x.conf", kText);
  expect_run({"convert", "--", "-x.conf", "-x.bin"}, 0, "", kReport, kBroken);
  EXPECT_EQ(workspace_.read("-x.bin"), kImage);
}

// A hand-written configuration is kept as NAME~ before convert replaces it,
// once the new content differs; an image is simply replaced.
TEST_F(CommandLine, ConvertKeepsAReplacedConfigurationText) {
  workspace_.write("studio.conf", kText);
  expect_run({"convert", "example.bin", "studio.conf"}, 0, "",
             "note: kept the previous studio.conf as studio.conf~\n" + kReport);
  EXPECT_EQ(workspace_.read("studio.conf~"), kText);
  EXPECT_EQ(workspace_.read("studio.conf"), kPrinted);
  expect_run({"convert", "example.bin", "studio.conf"}, 0, "", kReport);
  EXPECT_EQ(workspace_.read("studio.conf~"), kText);

  workspace_.write("out.bin", kImage);
  expect_run({"convert", "example.conf", "out.bin"}, 0, "", kReport);
  EXPECT_FALSE(workspace_.exists("out.bin~"));

  // A draft that does not read yet is kept all the same.
  workspace_.write("draft.conf", kBroken);
  expect_run({"convert", "example.bin", "draft.conf"}, 0, "",
             "note: kept the previous draft.conf as draft.conf~\n" + kReport);
  EXPECT_EQ(workspace_.read("draft.conf~"), kBroken);
}

// The kept text is as private as the file was, and kept whatever its size.
TEST_F(CommandLine, ConvertKeepsAPrivateOrLargeTextAsItWas) {
  namespace fs = std::filesystem;
  if (test::windows_tool()) GTEST_SKIP() << "Windows keeps rights in the directory's lists, not in mode bits";
  workspace_.write("private.conf", kText);
  fs::permissions(workspace_.path("private.conf"), fs::perms::owner_read | fs::perms::owner_write);
  expect_run({"convert", "example.bin", "private.conf"}, 0, "",
             "note: kept the previous private.conf as private.conf~\n" + kReport);
  for (const std::string name : {"private.conf", "private.conf~"}) {
    EXPECT_EQ(fs::status(workspace_.path(name)).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }

  // Sparse, so that a text larger than any file the tool reads costs no writing.
  std::string large = kText;
  large.resize((64 << 20) + 1, '\0');
  workspace_.write("large.conf", kText);
  fs::resize_file(workspace_.path("large.conf"), large.size());
  expect_run({"convert", "example.bin", "large.conf"}, 0, "",
             "note: kept the previous large.conf as large.conf~\n" + kReport);
  EXPECT_TRUE(workspace_.read("large.conf~") == large);
  EXPECT_EQ(workspace_.read("large.conf"), kPrinted);
}

TEST_F(CommandLine, ConvertInPlace) {
  workspace_.write("same", kText);
  expect_run({"convert", "same", "same"}, 0, "", "note: kept the previous same as same~\n" + kReport);
  EXPECT_EQ(workspace_.read("same"), kImage);
  expect_run({"convert", "same", "same"}, 0, "", kReport);
  EXPECT_EQ(workspace_.read("same"), kPrinted);
  EXPECT_EQ(workspace_.read("same~"), kText);
}

std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// The line for each number from first to last, the number in place of '#'.
std::string numbered_lines(int first, int last, const std::string& line) {
  std::string result;
  for (int n = first; n <= last; ++n) {
    std::string numbered = line;
    numbered.replace(numbered.find('#'), 1, std::to_string(n));
    result += numbered;
  }
  return result;
}

// Warnings leave the output as it would be without them.
TEST_F(CommandLine, ConvertWarnsAndWrites) {
  workspace_.write("wide.conf", "screen\n write 0 60 \"A\"\n");
  expect_run({"convert", "wide.conf", "wide.bin"}, 0, "",
             "wide.conf:2:2: warning: write starts at column 60; a row ends at column 51\n"
             "SRAM:\t  962 of 16384 bytes used (15422 bytes free)\n"
             "EEPROM:\t   16 of  4096 bytes used ( 4080 bytes free)\n");
  EXPECT_EQ(workspace_.read("wide.bin").size(), 16u);
}

// The warnings, from small texts and images: a text names lines, an image
// screens and commands; either way the output is written.
TEST_F(CommandLine, LayoutWarningsFromTextsAndImages) {
  const struct {
    std::string input;
    std::string warnings;
  } cases[] = {
      {"screen\n write 0 0 \"HI\"\n clear 1 60 1\nscreen\n sample 3\n when 1 write 2 50 \"Caf\xC3\xA9\"\n",
       "in:3:2: warning: clear starts at column 60; a row ends at column 51\n"
       "in:6:9: warning: write of 5 cells at column 50 runs to column 54; a row ends at column 51\n"
       "in:6:9: warning: \"\xC3\xA9\" (U+00E9) at column 53 has no glyph in the device's font (32 to 127)\n"},
      {test::octets({0x56, 0x4C, 0x64, 0x02, 0x02, 'H', 'I', 0x05, 'C', 'a', 'f', 0xC3, 0xA9, 0x00, 0x02, 0x01,
                     0x02, 0x01, 0x00, 0x00, 0x02, 0x00, 0x02, 0x01, 0x3C, 0x01, 0xFF, 0x00, 0x01, 0x00, 0x01,
                     0x01, 0x03, 0x00, 0x01, 0x01, 0x02, 0x32, 0x05, 0x01}),
       "warning: screen 0, command 2: clear starts at column 60; a row ends at column 51\n"
       "warning: screen 1, command 1: write of 5 cells at column 50 runs to column 54; a row ends at column 51\n"
       "warning: screen 1, command 1: \"\xC3\xA9\" (U+00E9) at column 53 has no glyph in the device's font (32 to "
       "127)\n"},
      {"timeout 300\nscreen\n write 0 0x134 \"A\"\n",
       "in:1:9: warning: '300' is cut to 8 bits and becomes 44\n"
       "in:3:10: warning: '0x134' is cut to 8 bits and becomes 52\n"
       "in:3:2: warning: write starts at column 52; a row ends at column 51\n"},
      // A hundred of a kind, then their count.
      {"screen\n" + repeated(" write 0 60 \"A\"\n", 103),
       numbered_lines(2, 101, "in:#:2: warning: write starts at column 60; a row ends at column 51\n") +
           "warning: and 3 more like it\n"},
  };
  int number = 0;
  for (const auto& c : cases) {
    const std::string output = "out" + std::to_string(++number);
    workspace_.write("in", c.input);
    RunResult result = workspace_.run({"convert", "in", output});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err.substr(0, result.err.find("SRAM:")), c.warnings);
    EXPECT_TRUE(workspace_.exists(output));
  }
}

// Every byte value passes unchanged, through files and the standard streams
// (on Windows a text stream would take 0x0D and stop at 0x1A).
TEST_F(CommandLine, FontConvertWritesTheWholeFont) {
  const std::string font = source("data/charset.font");
  expect_run({"font-convert", "charset.bin", "font.bin"}, 0, "", "");
  EXPECT_EQ(workspace_.read("font.bin"), font);
  expect_run({"font-convert", "-", "piped.bin"}, 0, "", "", workspace_.read("charset.bin"));
  EXPECT_EQ(workspace_.read("piped.bin"), font);
  expect_run({"font-convert", "charset.bin", "-"}, 0, font, "");
}

// A .prg character set begins with its load address: a file of 4098 bytes
// is read without it, unless told otherwise.
TEST_F(CommandLine, FontConvertSkipsTheLoadAddressOfAWholeCharset) {
  std::string charset = workspace_.read("charset.bin");
  charset.resize(4096, '\x55');
  workspace_.write("whole.bin", charset);
  const std::string prg = std::string("\x00\x30", 2) + charset;
  workspace_.write("chars.prg", prg);
  expect_run({"font-convert", "whole.bin", "whole.font"}, 0, "", "");
  expect_run({"font-convert", "chars.prg", "prg.font"}, 0, "",
             "note: chars.prg holds 4098 bytes: a load address of 2 bytes, skipped, and a character set of 4096 "
             "(--no-load-address reads it whole)\n");
  EXPECT_EQ(workspace_.read("prg.font"), workspace_.read("whole.font"));
  workspace_.write("shifted.bin", prg.substr(0, 4096));
  expect_run({"font-convert", "shifted.bin", "shifted.font"}, 0, "", "");
  expect_run({"--no-load-address", "font-convert", "chars.prg", "whole-prg.font"}, 0, "", "");
  EXPECT_EQ(workspace_.read("whole-prg.font"), workspace_.read("shifted.font"));
}

// The shipped examples convert, and their image survives the way through
// text.
TEST_F(CommandLine, ExamplesSurviveTheWayThroughText) {
  const struct {
    std::string name;
    std::string sram;
    std::string eeprom;
  } examples[] = {
      {"ready", " 1228 of 16384 bytes used (15156 bytes free)", "   93 of  4096 bytes used ( 4003 bytes free)"},
      {"arcade", " 1983 of 16384 bytes used (14401 bytes free)", "  478 of  4096 bytes used ( 3618 bytes free)"},
  };
  for (const auto& example : examples) {
    const std::string report = "SRAM:\t" + example.sram + "\nEEPROM:\t" + example.eeprom + "\n";
    expect_run({"convert", std::string(VL_EXAMPLES_DIR) + "/" + example.name + ".conf", "a.bin"}, 0, "", report);
    const std::string text = example.name + ".conf";
    expect_run({"convert", "a.bin", text}, 0, "", report);
    expect_run({"convert", text, "c.bin"}, 0, "", report);
    EXPECT_EQ(workspace_.read("a.bin"), workspace_.read("c.bin")) << example.name;
  }
}

// ---------------------------------------------------------------------------
// preview: the worked example as text, a choice of list, the picture.

TEST_F(CommandLine, PreviewAsText) {
  expect_run({"preview", "example.conf"}, 0, kPreview, "");
  expect_run({"preview", "--screen", "1", "--when", "0=11", "example.conf"}, 0, source("expected/preview-when.out"),
             "");
  expect_run({"preview", "-"}, 0, kPreview, "", kImage);
  workspace_.write("w.conf", "screen write 0 50 \"AB\tC\"\n");
  RunResult result = workspace_.run({"preview", "w.conf"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "w.conf:1:8: warning: write of 4 cells at column 50 runs to column 53; a row ends at column 51\n"
            "w.conf:1:8: warning: control character 0x09 at column 52 has no glyph in the device's font (32 to 127)\n");
}

// A PNG's width and height, from its header.
std::pair<uint32_t, uint32_t> png_size(const std::string& png) {
  auto number = [&png](size_t at) {
    uint32_t value = 0;
    for (size_t i = at; i < at + 4 && i < png.size(); ++i) value = value << 8 | static_cast<uint8_t>(png[i]);
    return value;
  };
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  return {number(16), number(20)};
}

TEST_F(CommandLine, PreviewAsPicture) {
  RunResult to_stdout = workspace_.run({"preview", "example.conf", "--scale", "1", "--png", "-"});
  EXPECT_EQ(to_stdout.status, 0);
  expect_run({"preview", "example.conf", "--png", "b.png", "--scale", "1"}, 0, "", "wrote b.png: 2 screens, 416\u00D7502\n");
  EXPECT_EQ(to_stdout.out, workspace_.read("b.png"));
  // Two screens, each under a caption of 10 rows, 2 rows apart.
  EXPECT_EQ(png_size(to_stdout.out), std::make_pair(416u, 2 * 250u + 2));

  // A C64 character set gives the picture of the font converted from it.
  expect_run({"font-convert", "charset.bin", "font.bin"}, 0, "", "");
  expect_run({"preview", "example.conf", "--png", "a.png", "--font", "charset.bin"}, 0, "",
             "wrote a.png: 2 screens, 832\u00D71004\n");
  expect_run({"preview", "example.conf", "--png", "c.png", "--font", "font.bin"}, 0, "",
             "wrote c.png: 2 screens, 832\u00D71004\n");
  EXPECT_EQ(workspace_.read("a.png"), workspace_.read("c.png"));
  EXPECT_NE(workspace_.run({"preview", "example.conf", "--png", "-"}).out, workspace_.read("a.png"));
  expect_run({"preview", "example.conf", "--html", "a.html"}, 0, "", "wrote a.html: 2 screens\n");
}

// Several files: each under its name; one that is refused is reported and
// fails the run without hiding the others.
TEST_F(CommandLine, PreviewOfSeveralFiles) {
  expect_run({"preview", "example.conf", "missing.conf", "example.bin"}, 1,
             "==> example.conf <==\n" + kPreview + "\n==> example.bin <==\n" + kPreview,
             "missing.conf: No such file or directory\n");
  expect_run({"preview", "example.conf", "example.bin", "--png", "two.png", "--scale", "1"}, 0, "",
             "wrote two.png: 4 screens, 416\u00D71006\n");
  EXPECT_EQ(png_size(workspace_.read("two.png")), std::make_pair(416u, 4 * 250u + 3 * 2u));
}

// Every preview reads a file one way: in the terminal, as a picture and as a
// page it warns alike, and an image's warnings name the lines of the text
// that convert prints for it, as its page does.
TEST_F(CommandLine, PreviewsWarnAlike) {
  workspace_.write("w.conf", "# the second cell is past the row\n\nscreen\n  write 0 51 \"AB\"\n");
  ASSERT_EQ(workspace_.run({"convert", "w.conf", "w.bin"}).status, 0);
  const std::string overrun = ": write of 2 cells at column 51 runs to column 52; a row ends at column 51\n";
  const std::pair<std::string, std::string> kFiles[] = {{"w.conf", "w.conf:4:3: warning" + overrun},
                                                        {"w.bin", "warning: line 3" + overrun}};
  // Each output, and the line that names what was written.
  const std::pair<std::vector<std::string>, std::string> kOutputs[] = {
      {{}, ""},
      {{"--png", "w.png"}, "wrote w.png: 1 screen, 832\u00D7500\n"},
      {{"--html", "w.html"}, "wrote w.html: 1 screen\n"}};
  for (const auto& [file, warning] : kFiles) {
    for (const auto& [output, written] : kOutputs) {
      std::vector<std::string> args = {"preview", file};
      args.insert(args.end(), output.begin(), output.end());
      RunResult result = workspace_.run(args);
      EXPECT_EQ(result.status, 0) << testing::PrintToString(args);
      EXPECT_EQ(result.err, warning + written) << testing::PrintToString(args);
    }
  }
}

// Text and image of every example show the same screens.
TEST_F(CommandLine, PreviewOfTextAndImageAgree) {
  for (const auto& entry : std::filesystem::directory_iterator(VL_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".conf") continue;
    const std::string example = entry.path().string();
    EXPECT_EQ(workspace_.run({"convert", example, "x.bin"}).status, 0) << example;
    RunResult from_text = workspace_.run({"preview", example});
    RunResult from_image = workspace_.run({"preview", "x.bin"});
    EXPECT_EQ(from_text.status, 0) << example;
    EXPECT_EQ(from_text.out, from_image.out) << example;
    EXPECT_EQ(workspace_.run({"preview", example, "--png", "x.png"}).status, 0) << example;
  }
}

}  // namespace
}  // namespace vl::cli
