#include "config/parser.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/lexer.h"

namespace vl {
namespace {

// Far beyond any configuration the device can hold; keeps every offset and
// line number of the word list within 32 bits.
constexpr size_t kMaxInputBytes = size_t{1} << 30;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The image gives a text's length, and a clear's width, one byte.
constexpr size_t kMaxTextBytes = 255;
// Beyond these a run's messages bury more than they tell.
constexpr size_t kMostErrors = 20;

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return std::numeric_limits<int>::max();
}


// Interprets one text: first every line becomes words of one list, then the
// words are read as statements. After an error it goes on where what
// follows can still be read as the text means it, so that one run tells
// every mistake.
class Parser {
 public:
  Result<Config> parse(std::string_view text, std::vector<Warning>& warnings) {
    // A line refused while reading leaves words out, which would make the
    // statements after it wrong in ways the text is not.
    read_lines(text);
    if (words_complete_ && interpret()) check_control_screens();
    if (more_errors_) errors_.emplace_back("stopped after " + std::to_string(kMostErrors) + " errors; there are more");
    if (Failure failure = refusal(errors_)) return *failure;
    warnings = std::move(warnings_);
    return std::move(config_);
  }

 private:
  struct ControlScreen {
    uint8_t screen;
    size_t word;
  };

  void read_lines(std::string_view text);
  // Whether the reading goes on after the line.
  bool read_line(std::string_view line, int number);
  // A line with an "=" outside quotes, beginning at column: the name before
  // the first such "=", the value after it.
  void define(std::string_view line, size_t equals, int number, int column);

  bool interpret();
  bool parse_statement();
  bool skip_statement();
  void parse_timeout();
  bool parse_control(size_t keyword);
  bool parse_screen(size_t keyword);
  bool parse_sample(size_t keyword);
  bool parse_sample_lists(Sample& sample);
  bool parse_command(ScreenCommandList& list);
  bool set_text(ScreenCommand& command, std::string_view text);
  bool check_pin(uint8_t pin);
  void check_control_screens();

  std::string_view word() const { return words_[i_]; }
  // The number word at i_ as the image stores it: cut to 8 bits, which is
  // told where it changes the number.
  std::optional<uint8_t> number(int base) {
    std::optional<int32_t> whole = parse_whole_number(word(), base);
    if (!whole) return std::nullopt;
    uint8_t cut = static_cast<uint8_t>(*whole & 0xFF);
    if (cut != *whole) {
      warnings_.emplace_back(quoted(word()) + " is cut to 8 bits and becomes " + std::to_string(cut), line_of(i_),
                             column_of(i_));
    }
    return cut;
  }
  // A bare word right after a write without a text, on its line, is most
  // likely the text. A number or a text where a statement ended reads as a
  // value the statement should have taken: the message says what could
  // stand there.
  std::string unknown_keyword() const {
    std::string message = quoted(word()) + ": unknown keyword";
    if (i_ == after_textless_write_ && line_of(i_) == line_of(i_ - 1)) {
      return message + " (a text to write goes in double quotes: " + double_quoted(word()) + ")";
    }
    if (i_ == after_text_ && parse_text(word())) return message + " (a write takes one text)";
    if (parse_text(word()) || parse_whole_number(word(), 0)) return message + " (expected " + expected() + ")";
    return message;
  }
  std::string expected() const {
    constexpr std::string_view kStatements = "screen, sample, control or timeout";
    const std::string statements(kStatements);
    if (last_statement_ == Keyword::kScreen) return "write, clear, " + statements;
    if (last_statement_ == Keyword::kSample) return "when, write, clear, " + statements;
    if (last_statement_ == Keyword::kControl) return "a screen number, " + statements;
    return statements;
  }
  bool at_command() const {
    std::optional<Keyword> keyword = parse_keyword(word());
    return keyword == Keyword::kWrite || keyword == Keyword::kClear;
  }
  // The line of a word; past the end, the text's last line.
  int line_of(size_t word) const { return word < words_.size() ? words_.line(word) : last_line_; }
  // The column of a word; past the end, none.
  int column_of(size_t word) const { return word < words_.size() ? words_.column(word) : 0; }

  // Records the error; false, for the caller to stop what it was reading.
  bool fail(Error error) {
    if (errors_.size() < kMostErrors) {
      errors_.push_back(std::move(error));
    } else {
      more_errors_ = true;
    }
    return false;
  }
  // Whether an error beyond those told was found, which ends the parse.
  bool full() const { return more_errors_; }
  bool fail_at_line(int line, std::string message, int column = 0) {
    return fail(Error(std::move(message), line, column));
  }
  bool fail_at_word(size_t word, std::string message) {
    return fail_at_line(line_of(word), std::move(message), column_of(word));
  }
  // Refuses the entry that would be a list's 256th, at the given word.
  bool room(size_t size, size_t word, const char* what) {
    if (size < kMaxEntries) return true;
    return fail_at_word(word, "more than " + std::to_string(kMaxEntries) + " " + what);
  }

  Config config_;
  std::vector<Error> errors_;
  bool more_errors_ = false;
  std::vector<Warning> warnings_;
  Lexer words_;
  bool words_complete_ = true;  // no line was left out of the words
  size_t i_ = 0;  // the word being interpreted
  size_t after_textless_write_ = std::string_view::npos;
  size_t after_text_ = std::string_view::npos;
  std::optional<Keyword> last_statement_;
  // After an error in a screen or a sample, the commands and conditions
  // that follow are still its own: read, into a sample of every pin so that
  // any condition fits, and dropped.
  bool in_failed_list_ = false;
  int last_line_ = 0;
  // Pooled texts by content; the keys view the word list, which no longer
  // changes once the words are interpreted.
  std::unordered_map<std::string_view, uint8_t> pool_;
  // Every screen a control names, checked once all screens are known.
  std::vector<ControlScreen> control_screens_;
};

void Parser::read_lines(std::string_view text) {
  if (text.size() > kMaxInputBytes) {
    words_complete_ = false;
    fail(Error("text longer than " + std::to_string(kMaxInputBytes) + " bytes"));
    return;
  }
  // Some Windows editors begin UTF-8 text with a byte-order mark.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (!read_line(text.substr(start, end - start), ++last_line_) || full()) return;
    start = end + 1;
  }
}

// Cuts the comment and the line end, then records a definition or appends
// the line's words.
bool Parser::read_line(std::string_view line, int number) {
  if (size_t nul = line.find('\0'); nul != std::string_view::npos) {
    words_complete_ = false;
    fail_at_line(number, "NUL byte in text", static_cast<int>(nul) + 1);
    return true;
  }
  // Old Mac line ends would hide what follows them in a comment or a word:
  // refused wherever they are, rather than read as less than the text
  // says. In a quoted text a carriage return is a byte of the text.
  std::string_view without_line_end = line.substr(0, line.size() - (line.ends_with('\r') ? 1 : 0));
  if (size_t cr = find_outside_quotes(without_line_end, '\r'); cr != std::string_view::npos) {
    words_complete_ = false;
    fail_at_line(number,
                 "a carriage return without a line feed (old Mac line ends); save the text with "
                 "Unix or Windows line ends",
                 static_cast<int>(cr) + 1);
    return true;
  }
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return true;
  line.remove_prefix(start);
  if (line.front() == '\r' || line.front() == '#') return true;
  // A "#" after an odd number of double quotes lies inside a quoted text.
  size_t hash = line.find('#');
  if (hash != std::string_view::npos && std::count(line.begin(), line.begin() + hash, '"') % 2 == 0) {
    line = line.substr(0, hash);
  }
  if (line.ends_with('\r')) line.remove_suffix(1);
  // Likely a slip: the rest of the line, a comment included, becomes text.
  if (leaves_quote_open(line)) {
    warnings_.emplace_back("a quoted text has no closing quote; it runs to the end of the line", number);
  }
  if (size_t equals = find_outside_quotes(line, '='); equals != std::string_view::npos) {
    define(line, equals, number, static_cast<int>(start) + 1);
    return true;
  }
  if (Failure failure = words_.append_line(line, number, static_cast<int>(start) + 1)) {
    // The words may stop anywhere in the line, and the rest of the text
    // would be read against them: this ends the reading.
    words_complete_ = false;
    fail(*failure);
    return false;
  }
  return true;
}

void Parser::define(std::string_view line, size_t equals, int number, int column) {
  std::string_view name = line.substr(0, line.find_first_of(" \t="));
  std::string_view value = trim(line.substr(equals + 1));
  if (!words_.define(name, value)) fail_at_line(number, quoted(name) + ": symbol already defined", column);
}

// Whether there is room for more errors once every word is read.
bool Parser::interpret() {
  while (i_ < words_.size()) {
    const size_t start = i_;
    if (parse_statement()) continue;
    if (full()) return false;
    // A keyword ends any statement, so the next one begins the next; so
    // does, most likely, a word that begins a line and is no value.
    const int line = line_of(start);
    for (i_ = std::max(i_, start + 1); i_ < words_.size() && !parse_keyword(word()); ++i_) {
      const bool begins_line = line_of(i_) != line && line_of(i_) != line_of(i_ - 1);
      if (begins_line && !parse_text(word()) && !parse_whole_number(word(), 0)) break;
    }
    in_failed_list_ = last_statement_ == Keyword::kScreen || last_statement_ == Keyword::kSample;
  }
  return true;
}

bool Parser::parse_statement() {
  const size_t keyword_word = i_;
  std::optional<Keyword> keyword = parse_keyword(word());
  if (!keyword) return fail_at_word(i_, unknown_keyword());
  ++i_;
  if (*keyword != Keyword::kWrite && *keyword != Keyword::kClear && *keyword != Keyword::kWhen) {
    last_statement_ = keyword;
    in_failed_list_ = false;
  }
  switch (*keyword) {
    case Keyword::kTimeout:
      parse_timeout();
      return true;
    case Keyword::kControl:
      return parse_control(keyword_word);
    case Keyword::kScreen:
      return parse_screen(keyword_word);
    case Keyword::kSample:
      return parse_sample(keyword_word);
    case Keyword::kWrite:
    case Keyword::kClear:
    case Keyword::kWhen:
      if (in_failed_list_) {
        i_ = keyword_word;
        Sample dropped(std::vector<uint8_t>(kMaxSamplePins, 0));
        return parse_sample_lists(dropped);
      }
      // Outside a sample a when selects nothing; the next word begins the
      // next statement.
      if (*keyword == Keyword::kWhen) return true;
      return fail_at_word(keyword_word, "command specified before any screens");
  }
  return true;
}

// The word after "timeout" is consumed even when it is no number.
void Parser::parse_timeout() {
  if (std::optional<uint8_t> timeout = number(0)) config_.timeout = *timeout;
  if (i_ < words_.size()) ++i_;
}

bool Parser::parse_control(size_t keyword) {
  if (!room(config_.controls.size(), keyword, "controls")) return false;
  Control& control = config_.controls.emplace_back();
  std::optional<uint8_t> pin = number(0);
  if (!pin) return fail_at_word(keyword, "control: no control pin specified");
  if (!check_pin(*pin)) return false;
  control.pin = *pin;
  ++i_;
  if (std::optional<Mode> mode = parse_mode(word())) {
    control.mode = *mode;
    ++i_;
  }
  while (std::optional<uint8_t> screen = number(0)) {
    if (!room(control.screens.size(), i_, "screens in one control")) return false;
    control.screens.push_back(*screen);
    control_screens_.push_back({*screen, i_});
    ++i_;
  }
  return true;
}

bool Parser::parse_screen(size_t keyword) {
  if (!room(config_.screens.size(), keyword, "screens")) return false;
  Screen& screen = config_.screens.emplace_back();
  if (std::optional<Mode> mode = parse_mode(word())) {
    screen.mode = *mode;
    ++i_;
  }
  while (at_command()) {
    if (!parse_command(screen.commands)) return false;
  }
  return true;
}

bool Parser::parse_sample(size_t keyword) {
  // A sample belongs to the screen of the last screen statement so far.
  if (config_.screens.empty()) return fail_at_word(keyword, "sample specified before any screens");
  Screen& screen = config_.screens.back();
  if (!room(screen.samples.size(), keyword, "samples in one screen")) return false;
  std::vector<uint8_t> pins;
  while (std::optional<uint8_t> pin = number(0)) {
    if (pins.size() == kMaxSamplePins) {
      return fail_at_word(i_, quoted(word()) + ": sample of more than " +
                                std::to_string(kMaxSamplePins) + " pins");
    }
    if (!check_pin(*pin)) return false;
    pins.push_back(*pin);
    ++i_;
  }
  return parse_sample_lists(screen.samples.emplace_back(std::move(pins)));
}

// Reads conditions and commands into the sample's lists, from the first.
bool Parser::parse_sample_lists(Sample& sample) {
  ScreenCommandList* current = &sample.command_lists.front();
  while (std::optional<Keyword> next = parse_keyword(word())) {
    if (*next == Keyword::kWhen) {
      const size_t when = i_++;
      std::optional<uint8_t> condition = number(2);
      if (!condition) return fail_at_word(when, "when without a condition (binary digits, such as 01)");
      if (*condition >= sample.command_lists.size()) {
        const size_t width = sample.pins.size();
        return fail_at_word(i_, quoted(word()) + ": condition out of range (a sample of " + std::to_string(width) +
                                    (width == 1 ? " pin" : " pins") + " has conditions " + binary(0, width) + " to " +
                                    binary(sample.command_lists.size() - 1, width) + ")");
      }
      ++i_;
      current = &sample.command_lists[*condition];
    } else if (at_command()) {
      if (!parse_command(*current)) return false;
    } else {
      break;
    }
  }
  return true;
}

// Reads a command from its keyword on: [ROW] [COL] [TEXT or LEN].
bool Parser::parse_command(ScreenCommandList& list) {
  if (!room(list.commands.size(), i_, "commands in one list")) return false;
  ScreenCommand command;
  command.line = line_of(i_);
  command.column = column_of(i_);
  command.action = parse_keyword(word()) == Keyword::kWrite ? kWrite : kClear;
  ++i_;
  if (std::optional<uint8_t> row = number(0)) {
    if (*row >= kNumRows) {
      return fail_at_word(i_, quoted(word()) + ": row out of range (0 to " + std::to_string(kNumRows - 1) + ")");
    }
    command.row = *row;
    ++i_;
  }
  if (std::optional<uint8_t> col = number(0)) {
    command.col = *col;
    ++i_;
  }
  if (std::optional<std::string_view> text = parse_text(word())) {
    if (!set_text(command, *text)) return false;
    after_text_ = ++i_;
  } else if (std::optional<uint8_t> len = number(0)) {
    command.len = *len;
    ++i_;
  } else if (command.action == kWrite) {
    after_textless_write_ = i_;
  }
  list.commands.push_back(command);
  return true;
}

// A text of spaces only makes the command a clear of that width; any other
// text is pooled once by content.
bool Parser::set_text(ScreenCommand& command, std::string_view text) {
  if (is_blank(text)) {
    if (text.size() > kMaxTextBytes) {
      return fail_at_word(i_, "clear of more than " + std::to_string(kMaxTextBytes) + " columns");
    }
    command.action = kClear;
    command.len = static_cast<uint16_t>(text.size());
    return true;
  }
  if (text.size() > kMaxTextBytes) {
    return fail_at_word(i_, "text longer than " + std::to_string(kMaxTextBytes) + " bytes");
  }
  auto pooled = pool_.find(text);
  if (pooled == pool_.end()) {
    if (!room(config_.strings.size(), i_, "texts")) return false;
    pooled = pool_.emplace(text, config_.add_string(text)).first;
  }
  config_.set_string(command, pooled->second);
  return true;
}

bool Parser::check_pin(uint8_t pin) {
  if (pin < kNumPins) return true;
  return fail_at_word(i_, quoted(word()) + ": pin out of range (0 to " + std::to_string(kNumPins - 1) + ")");
}

// Controls may name screens of later statements, so their screens are
// checked once every screen is known.
void Parser::check_control_screens() {
  std::array<size_t, 256> drivers{};
  for (const ControlScreen& named : control_screens_) {
    if (full()) return;
    if (named.screen >= config_.screens.size()) {
      fail_at_word(named.word, quoted(words_[named.word]) + ": no screen " + std::to_string(named.screen) + " (" +
                                   std::to_string(config_.screens.size()) + " defined)");
    } else if (++drivers[named.screen] == kMaxEntries + 1) {
      fail_at_word(named.word, "more than " + std::to_string(kMaxEntries) + " controls driving one screen");
    }
  }
}

}  // namespace

Result<Config> parse_config(std::string_view text, std::vector<Warning>& warnings) {
  return Parser().parse(text, warnings);
}

Result<Config> parse_config(std::string_view text) {
  std::vector<Warning> warnings;
  return parse_config(text, warnings);
}

std::optional<int32_t> parse_whole_number(std::string_view word, int base) {
  size_t i = word.find_first_not_of(kWhiteSpace);
  if (i == std::string_view::npos) return std::nullopt;
  bool negative = false;
  if (word[i] == '+' || word[i] == '-') {
    negative = word[i] == '-';
    ++i;
  }
  if (base == 0) {
    bool hex = word.substr(i, 2) == "0x" || word.substr(i, 2) == "0X";
    if (hex && i + 2 < word.size() && digit_value(word[i + 2]) < 16) {
      base = 16;
      i += 2;
    } else {
      base = word.substr(i, 1) == "0" ? 8 : 10;
    }
  }
  // Saturates once the magnitude leaves the 32-bit range on either side.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t magnitude = 0;
  size_t first_digit = i;
  for (; i < word.size() && digit_value(word[i]) < base; ++i) {
    magnitude = std::min(magnitude * base + digit_value(word[i]), kLimit);
  }
  if (i == first_digit) return std::nullopt;
  return static_cast<int32_t>(std::clamp<int64_t>(negative ? -magnitude : magnitude,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

std::optional<Keyword> parse_keyword(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, Keyword>, 7> kKeywords = {{
      {"timeout", Keyword::kTimeout},
      {"sample", Keyword::kSample},
      {"when", Keyword::kWhen},
      {"write", Keyword::kWrite},
      {"clear", Keyword::kClear},
      {"screen", Keyword::kScreen},
      {"control", Keyword::kControl},
  }};
  for (const auto& [name, keyword] : kKeywords) {
    if (word.starts_with(name)) return keyword;
  }
  return std::nullopt;
}

std::optional<Mode> parse_mode(std::string_view word) {
  for (const auto& [mode, name] : kModeWords) {
    if (word.starts_with(name)) return mode;
  }
  return std::nullopt;
}

std::optional<std::string_view> parse_text(std::string_view word) {
  if (!word.starts_with('"')) return std::nullopt;
  return word.substr(1);
}

bool is_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace vl
