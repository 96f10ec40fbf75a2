#include "parser.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "string_list.h"

namespace vl {
namespace {

constexpr size_t kMaxLineBytes = 4094;
// Far beyond any configuration the device can hold; keeps every offset and
// line number of the word list within 32 bits.
constexpr size_t kMaxInputBytes = size_t{1} << 30;
// The image gives a text's length, and a clear's width, one byte.
constexpr size_t kMaxTextBytes = 255;

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return std::numeric_limits<int>::max();
}

std::string quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

// Interprets one text: first every line becomes words of one list, then the
// words are read as statements.
class Parser {
 public:
  Parser(Config& config, std::string& error) : config_(config), error_(error) {}

  bool Parse(std::string_view text) {
    if (!ReadLines(text) || !Interpret() || !CheckControlScreens()) return false;
    BuildDerivedState();
    return true;
  }

 private:
  struct ControlScreen {
    uint8_t screen;
    size_t word;
  };

  bool ReadLines(std::string_view text);
  bool ReadLine(std::string_view line, int number);
  bool Define(std::string_view line, int number);

  bool Interpret();
  void Timeout_parse();
  bool Control_parse(size_t keyword);
  bool Screen_parse(size_t keyword);
  bool Sample_parse(size_t keyword);
  bool Command_parse(CommandList& list);
  bool Command_set_text(Command& command, std::string_view text);
  bool CheckPin(uint8_t pin);
  bool CheckControlScreens();
  void BuildDerivedState();

  std::string_view Word() const { return StringList_get(words_, i_); }
  bool AtCommand() const {
    std::optional<Keyword> keyword = parseKeyword(Word());
    return keyword == Keyword::kWrite || keyword == Keyword::kClear;
  }
  // The line of a word; past the end, the text's last line.
  int LineOf(size_t word) const {
    return word < words_.words.size() ? StringList_line(words_, word) : last_line_;
  }

  bool FailAtLine(int line, const std::string& message) {
    error_ = line_error(line, message);
    return false;
  }
  bool FailAtWord(size_t word, const std::string& message) { return FailAtLine(LineOf(word), message); }
  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }
  // Refuses the entry that would be a list's 256th, at the given word.
  bool Room(size_t size, size_t word, const char* what) {
    if (size < kMaxEntries) return true;
    return FailAtWord(word, "more than " + std::to_string(kMaxEntries) + " " + what);
  }

  Config& config_;
  std::string& error_;
  StringList words_;
  size_t i_ = 0;  // the word being interpreted
  int last_line_ = 0;
  // Pooled texts by content; the keys view the word list, which no longer
  // changes once the words are interpreted.
  std::unordered_map<std::string_view, uint8_t> pool_;
  // Every screen a control names, checked once all screens are known.
  std::vector<ControlScreen> control_screens_;
};

bool Parser::ReadLines(std::string_view text) {
  if (text.size() > kMaxInputBytes) {
    return Fail("error: text longer than " + std::to_string(kMaxInputBytes) + " bytes\n");
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (!ReadLine(text.substr(start, end - start), ++last_line_)) return false;
    start = end + 1;
  }
  return true;
}

// Cuts the comment and the line end, then records a definition or appends
// the line's words.
bool Parser::ReadLine(std::string_view line, int number) {
  if (line.size() > kMaxLineBytes) {
    return FailAtLine(number, "line longer than " + std::to_string(kMaxLineBytes) + " bytes");
  }
  if (line.find('\0') != std::string_view::npos) return FailAtLine(number, "NUL byte in text");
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
  if (line.find('=') != std::string_view::npos) return Define(line, number);
  return StringList_append_quoted(words_, line, number, error_);
}

bool Parser::Define(std::string_view line, int number) {
  std::string_view name = line.substr(0, line.find_first_of(" \t="));
  std::string_view value = trim(line.substr(line.find('=') + 1));
  if (!StringList_add_definition(words_, name, value)) {
    return FailAtLine(number, quoted(name) + ": symbol already defined");
  }
  return true;
}

bool Parser::Interpret() {
  while (i_ < words_.words.size()) {
    size_t keyword_word = i_;
    std::optional<Keyword> keyword = parseKeyword(Word());
    if (!keyword) return FailAtWord(i_, quoted(Word()) + ": unknown keyword");
    ++i_;
    bool ok = true;
    switch (*keyword) {
      case Keyword::kTimeout:
        Timeout_parse();
        break;
      case Keyword::kControl:
        ok = Control_parse(keyword_word);
        break;
      case Keyword::kScreen:
        ok = Screen_parse(keyword_word);
        break;
      case Keyword::kSample:
        ok = Sample_parse(keyword_word);
        break;
      case Keyword::kWrite:
      case Keyword::kClear:
        ok = FailAtWord(keyword_word, "command specified before any screens");
        break;
      case Keyword::kWhen:
        // Outside a sample it selects nothing; the next word begins the next
        // statement.
        break;
    }
    if (!ok) return false;
  }
  return true;
}

// The word after "timeout" is consumed even when it is no number.
void Parser::Timeout_parse() {
  if (std::optional<uint8_t> timeout = parseInt(Word(), 0)) config_.timeout = *timeout;
  if (i_ < words_.words.size()) ++i_;
}

bool Parser::Control_parse(size_t keyword) {
  if (!Room(config_.controls.size(), keyword, "controls")) return false;
  Control& control = config_.controls.emplace_back();
  std::optional<uint8_t> pin = parseInt(Word(), 0);
  if (!pin) return Fail("error: control: no control pin specified\n");
  if (!CheckPin(*pin)) return false;
  control.pin = *pin;
  ++i_;
  if (std::optional<Mode> mode = parseMode(Word())) {
    control.mode = *mode;
    ++i_;
  }
  while (std::optional<uint8_t> screen = parseInt(Word(), 0)) {
    if (!Room(control.screens.size(), i_, "screens in one control")) return false;
    control.screens.push_back(*screen);
    control_screens_.push_back({*screen, i_});
    ++i_;
  }
  return true;
}

bool Parser::Screen_parse(size_t keyword) {
  if (!Room(config_.screens.size(), keyword, "screens")) return false;
  Screen& screen = config_.screens.emplace_back();
  if (std::optional<Mode> mode = parseMode(Word())) {
    screen.mode = *mode;
    ++i_;
  }
  while (AtCommand()) {
    if (!Command_parse(screen.commands)) return false;
  }
  return true;
}

bool Parser::Sample_parse(size_t keyword) {
  // A sample belongs to the screen of the last screen statement so far.
  if (config_.screens.empty()) return FailAtWord(keyword, "sample specified before any screens");
  Screen& screen = config_.screens.back();
  if (!Room(screen.samples.size(), keyword, "samples in one screen")) return false;
  std::vector<uint8_t> pins;
  while (std::optional<uint8_t> pin = parseInt(Word(), 0)) {
    if (pins.size() == kMaxSamplePins) {
      return FailAtWord(i_, quoted(Word()) + ": sample of more than " +
                                std::to_string(kMaxSamplePins) + " pins");
    }
    if (!CheckPin(*pin)) return false;
    pins.push_back(*pin);
    ++i_;
  }
  Sample& sample = screen.samples.emplace_back(Sample_new(std::move(pins)));
  CommandList* current = &sample.command_lists.front();
  while (std::optional<Keyword> word = parseKeyword(Word())) {
    if (*word == Keyword::kWhen) {
      ++i_;
      std::optional<uint8_t> condition = parseInt(Word(), 2);
      if (!condition) return Fail("WHEN without condition\n");
      ++i_;
      if (*condition >= sample.command_lists.size()) return Fail("condition out of range\n");
      current = &sample.command_lists[*condition];
    } else if (AtCommand()) {
      if (!Command_parse(*current)) return false;
    } else {
      break;
    }
  }
  return true;
}

// Reads a command from its keyword on: [ROW] [COL] [TEXT or LEN].
bool Parser::Command_parse(CommandList& list) {
  if (!Room(list.commands.size(), i_, "commands in one list")) return false;
  Command command;
  command.action = parseKeyword(Word()) == Keyword::kWrite ? kWrite : kClear;
  ++i_;
  if (std::optional<uint8_t> row = parseInt(Word(), 0)) {
    if (*row >= kNumRows) {
      return FailAtWord(i_, quoted(Word()) + ": row out of range (0 to " + std::to_string(kNumRows - 1) + ")");
    }
    command.row = *row;
    ++i_;
  }
  if (std::optional<uint8_t> col = parseInt(Word(), 0)) {
    command.col = *col;
    ++i_;
  }
  if (std::optional<std::string_view> text = parseString(Word())) {
    if (!Command_set_text(command, *text)) return false;
    ++i_;
  } else if (std::optional<uint8_t> len = parseInt(Word(), 0)) {
    command.len = *len;
    ++i_;
  }
  list.commands.push_back(command);
  return true;
}

// A text of spaces only makes the command a clear of that width; any other
// text is pooled once by content.
bool Parser::Command_set_text(Command& command, std::string_view text) {
  if (string_is_empty(text)) {
    if (text.size() > kMaxTextBytes) {
      return FailAtWord(i_, "clear of more than " + std::to_string(kMaxTextBytes) + " columns");
    }
    command.action = kClear;
    command.len = static_cast<uint16_t>(text.size());
    return true;
  }
  if (text.size() > kMaxTextBytes) {
    return FailAtWord(i_, "text longer than " + std::to_string(kMaxTextBytes) + " bytes");
  }
  auto pooled = pool_.find(text);
  if (pooled == pool_.end()) {
    if (!Room(config_.strings.size(), i_, "texts")) return false;
    pooled = pool_.emplace(text, Config_add_string(config_, text)).first;
  }
  Command_set_string(command, config_, pooled->second);
  return true;
}

bool Parser::CheckPin(uint8_t pin) {
  if (pin < kNumPins) return true;
  return FailAtWord(i_, quoted(Word()) + ": pin out of range (0 to " + std::to_string(kNumPins - 1) + ")");
}

// Controls may name screens of later statements, so their screens are
// checked once every screen is known.
bool Parser::CheckControlScreens() {
  std::array<size_t, 256> drivers{};
  for (const ControlScreen& named : control_screens_) {
    if (named.screen >= config_.screens.size()) {
      return FailAtWord(named.word, quoted(StringList_get(words_, named.word)) + ": no screen " +
                                        std::to_string(named.screen) + " (" +
                                        std::to_string(config_.screens.size()) + " defined)");
    }
    if (++drivers[named.screen] > kMaxEntries) {
      return FailAtWord(named.word, "more than " + std::to_string(kMaxEntries) + " controls driving one screen");
    }
  }
  return true;
}

void Parser::BuildDerivedState() {
  // Cannot fail: every screen index and every screen's count of controls
  // was checked before.
  Config_assign_controls_to_screens(config_);
  Config_allocate_rows(config_);
}

}  // namespace

bool Config_parse(Config& config, std::string_view text, std::string& error) {
  return Parser(config, error).Parse(text);
}

std::optional<uint8_t> parseInt(std::string_view word, int base) {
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
  int64_t value = std::clamp<int64_t>(negative ? -magnitude : magnitude,
                                      std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max());
  return static_cast<uint8_t>(value & 0xFF);
}

std::optional<Keyword> parseKeyword(std::string_view word) {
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

std::optional<Mode> parseMode(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, Mode>, 3> kModes = {{
      {"manual", kManual},
      {"notify", kNotify},
      {"always", kAlways},
  }};
  for (const auto& [name, mode] : kModes) {
    if (word.starts_with(name)) return mode;
  }
  return std::nullopt;
}

std::optional<std::string_view> parseString(std::string_view word) {
  if (!word.starts_with('"')) return std::nullopt;
  return word.substr(1);
}

bool string_is_empty(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace vl
