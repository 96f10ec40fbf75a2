/*
 * Checks check_replaceable against files written into a scratch directory. A table pairs each
 * content, or no file at all, with an output kind and whether that file may be replaced. Every
 * case rewrites the same path before it is checked. Standard output, a directory and a name
 * beginning with a dash are checked on their own.
 */
#include "preview/preview_output.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "preview/preview_page_shell.h"
#include "test_support.h"

namespace vl {
namespace {

using namespace std::string_view_literals;

TEST(PreviewOutput, ReplacesOnlyItsOwnKind) {
  const std::filesystem::path dir = make_scratch_dir("preview_output");
  const struct {
    std::optional<std::string_view> content;  // none: no such file
    OutputKind kind;
    bool replaceable;
  } cases[] = {
      {std::nullopt, OutputKind::kPng, true},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, OutputKind::kPng, true},
      {"screen\n  write 0 0 \"HI\"\n"sv, OutputKind::kPng, false},
      {""sv, OutputKind::kPng, false},
      {"\x89PNG"sv, OutputKind::kPng, false},
      {"<!DOCTYPE html>\n<html>"sv, OutputKind::kHtml, true},
      {"\xEF\xBB\xBF\n  <!doctype HTML>"sv, OutputKind::kHtml, true},
      {"<html lang=en>"sv, OutputKind::kHtml, true},
      {"\x89PNG\r\n\x1a\n"sv, OutputKind::kHtml, false},
      {"<!-- a note -->"sv, OutputKind::kHtml, false},
      {"screen\n"sv, OutputKind::kHtml, false},
      {std::nullopt, OutputKind::kOwnPage, true},
      {kPageHead, OutputKind::kOwnPage, true},
      {"<!DOCTYPE html>\n<html>\n<meta name=\"generator\" content=\"other\">"sv, OutputKind::kOwnPage, false},
      {"screen\n"sv, OutputKind::kOwnPage, false},
  };
  for (const auto& c : cases) {
    const std::string name = utf8(dir / "out");
    // Removing the file first lets a case with no content start from no file, whatever the
    // previous case left there.
    std::filesystem::remove(dir / "out");
    if (c.content) std::ofstream(dir / "out", std::ios::binary) << *c.content;
    Failure refused = check_replaceable(name, c.kind);
    // The content is printed when this fails, to name the case.
    EXPECT_EQ(!refused, c.replaceable) << c.content.value_or("(none)");
  }
  // "-" is standard output, so it is never refused.
  EXPECT_FALSE(check_replaceable("-", OutputKind::kPng));
  // A directory is not a regular file, so it passes this check and the write reports the fault.
  EXPECT_FALSE(check_replaceable(utf8(dir), OutputKind::kPng)) << "the write names a directory's fault";
  std::filesystem::remove_all(dir);
}

// Only "-" is standard output: "-x.png", as "--" lets it be named, is a file
// that another picture must not replace unseen.
TEST(PreviewOutput, ANameThatBeginsWithADashIsAFile) {
  const std::filesystem::path dir = make_scratch_dir("preview_output_dash");
  const std::filesystem::path previous = std::filesystem::current_path();
  // Moving into the scratch directory makes "-x.png" a relative name there; the previous directory
  // is restored before the removal.
  std::filesystem::current_path(dir);
  std::ofstream("-x.png", std::ios::binary) << "screen\n";
  EXPECT_TRUE(check_replaceable("-x.png", OutputKind::kPng));
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vl
