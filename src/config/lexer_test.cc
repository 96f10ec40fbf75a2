#include "config/lexer.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

namespace vl {
namespace {

using Words = std::vector<std::string>;

class LexerTest : public testing::Test {
 protected:
  // Appends line as line number `number` and returns the words it added.
  Words Append(std::string_view line, int number = 1) {
    size_t before = list_.size();
    Failure failure = list_.append_line(line, number);
    EXPECT_FALSE(failure) << failure->located();
    Words words;
    for (size_t i = before; i < list_.size(); ++i) words.emplace_back(list_[i]);
    return words;
  }
  // The error of a line that must fail, with its place.
  std::string Error(std::string_view line, int number = 1) {
    Failure failure = list_.append_line(line, number);
    EXPECT_TRUE(failure) << line;
    return failure ? failure->located() : "";
  }
  void Define(std::string_view name, std::string_view value) { ASSERT_TRUE(list_.define(name, value)) << name; }

  Lexer list_;
};

TEST_F(LexerTest, SplitsLinesHonouringQuotesAndEscapes) {
  struct Case {
    std::string_view line;
    Words words;
  };
  const Case cases[] = {
      {"", {}},
      {" \t \n ", {}},
      {"  a \t\t b  ", {"a", "b"}},
      {"write \"a  b\tc\"", {"write", "\"a  b\tc"}},
      {"\"\"", {"\""}},
      {"\"open to the end ", {"\"open to the end "}},
      {"\"a\\\"b\" c", {"\"a\"b", "c"}},
      {"a\\\\b", {"a\\b"}},
      {"\\n\\x", {"nx"}},
      {"\"ab\"cd", {"\"ab", "cd"}},
      {"ab\"c d\" e", {"ab\"c d", "e"}},
      {"\\\"ab", {"\"ab"}},
      // An escape does not protect a delimiter and stays pending until the
      // next stored byte, here the double quote, which then opens nothing.
      {"a\\ \"b\" c", {"a", "\"b\" c"}},
      {"ab\\", {"ab"}},
      {"a\rb\vc\fd", {"a\rb\vc\fd"}},
  };
  for (const Case& c : cases) {
    list_ = Lexer();
    EXPECT_EQ(Append(c.line), c.words) << testing::PrintToString(std::string(c.line));
  }
}

TEST_F(LexerTest, WordsKeepTheirLine) {
  Define("PAIR", "x y");
  EXPECT_EQ(Append("a PAIR", 3), (Words{"a", "x", "y"}));
  EXPECT_EQ(Append("\"q r\"", 7), (Words{"\"q r"}));
  EXPECT_EQ(list_.line(0), 3);
  EXPECT_EQ(list_.line(1), 3);
  EXPECT_EQ(list_.line(2), 3);
  EXPECT_EQ(list_.line(3), 7);
}

TEST_F(LexerTest, GetOutsideTheListIsEmpty) {
  Append("a b");
  EXPECT_EQ(list_[1], "b");
  EXPECT_EQ(list_[2], "");
  EXPECT_EQ(list_[static_cast<size_t>(-1)], "");
}

TEST_F(LexerTest, SymbolsAreReplacedByTheirWords) {
  Define("ROW", "4 0");
  Define("OUTER", "1 INNER ROW");
  Define("EMPTY", "");
  Define("QUOTE", "\"a b\"");
  Define("\"x", "quoted");
  EXPECT_EQ(Append("write ROW"), (Words{"write", "4", "0"}));
  // INNER is defined after OUTER but before OUTER is used.
  Define("INNER", "p\tq");
  EXPECT_EQ(Append("OUTER"), (Words{"1", "p", "q", "4", "0"}));
  EXPECT_EQ(Append("ROWS row EMPTY"), (Words{"ROWS", "row"}));
  // A value is split as a line is: the quoted text is one word.
  EXPECT_EQ(Append("QUOTE"), (Words{"\"a b"}));
  EXPECT_EQ(Append("\"x\""), (Words{"quoted"}));
}

TEST_F(LexerTest, SubstitutionUsesTheSymbolsOfTheMoment) {
  EXPECT_EQ(Append("LATER"), (Words{"LATER"}));
  Define("LATER", "now");
  EXPECT_EQ(Append("LATER"), (Words{"now"}));
  // Also inside a value that was used before the symbol was defined.
  Define("OUTER", "1 INNER");
  EXPECT_EQ(Append("OUTER"), (Words{"1", "INNER"}));
  Define("INNER", "p");
  EXPECT_EQ(Append("OUTER"), (Words{"1", "p"}));
}

TEST_F(LexerTest, DuplicateDefinitionKeepsTheFirstValue) {
  Define("A", "first");
  EXPECT_FALSE(list_.define("A", "second"));
  EXPECT_EQ(Append("A a"), (Words{"first", "a"}));
}

TEST_F(LexerTest, SymbolUsedTwiceInOneExpansionIsNoLoop) {
  Define("D", "X X");
  Define("X", "y");
  EXPECT_EQ(Append("D D"), (Words{"y", "y", "y", "y"}));
}

TEST_F(LexerTest, SymbolLeadingBackToItselfIsRefused) {
  Define("SELF", "x SELF");
  EXPECT_EQ(Error("a SELF", 4), "line 4: 'SELF': symbol refers to itself");

  list_ = Lexer();
  Define("A", "B");
  Define("B", "c A");
  EXPECT_EQ(Error("A", 9), "line 9: 'A': symbol refers to itself");
  EXPECT_EQ(Error("B", 9), "line 9: 'B': symbol refers to itself");
}

std::string Symbol(char letter, int number) { return letter + std::to_string(number); }

// Runs work on a thread whose stack is small enough that expanding a chain
// by recursion would overflow it, so that a short chain proves the point.
void OnSmallStack(void (*work)(void*), void* argument) {
  struct Call {
    void (*work)(void*);
    void* argument;
  } call{work, argument};
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  auto run = [](void* data) -> void* {
    const auto* given = static_cast<Call*>(data);
    given->work(given->argument);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &call), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TEST(LexerChain, ExpandsWithoutDeepRecursion) {
  // Even 16-byte frames would need 800 KiB for this chain.
  constexpr int kChain = 50000;
  struct Chain {
    Lexer lexer;
    Failure failure;
  } chain;
  ASSERT_TRUE(chain.lexer.define("S0", "end"));
  for (int i = 1; i <= kChain; ++i) ASSERT_TRUE(chain.lexer.define(Symbol('S', i), Symbol('S', i - 1)));
  auto expand = [](void* data) {
    auto* expanding = static_cast<Chain*>(data);
    expanding->failure = expanding->lexer.append_line(Symbol('S', kChain), 1);
  };
  OnSmallStack(expand, &chain);
  ASSERT_FALSE(chain.failure) << chain.failure->located();
  ASSERT_EQ(chain.lexer.size(), 1U);
  EXPECT_EQ(chain.lexer[0], "end");
}

TEST_F(LexerTest, ExponentialExpansionIsCut) {
  // Doubling symbols: both the words and the work of expanding symbols that
  // give no words at all are bounded.
  for (std::string_view base : {"x", ""}) {
    list_ = Lexer();
    Define("A0", base);
    for (int i = 1; i <= 40; ++i) {
      std::string previous = Symbol('A', i - 1);
      Define(Symbol('A', i), previous + " " + previous);
    }
    EXPECT_EQ(Error("A40", 2), "line 2: text expands to more than 8388608 words");
  }
}

TEST(FindOutsideQuotes, SkipsQuotedTextsAsTheSplitDoes) {
  const std::pair<std::string_view, size_t> cases[] = {
      {"A = 1", 2},
      {"write 0 0 \"x=y\"", std::string_view::npos},
      {"write 0 0 \"x=y\" = 1", 16},
      {"MSG = \"A=B\"", 4},
      // An escaped quote neither opens nor closes a text.
      {"write \"a\\\"=b\"", std::string_view::npos},
      {"a\\\"=b", 3},
      {"\"open to the end =", std::string_view::npos},
      {"", std::string_view::npos},
  };
  for (const auto& [text, position] : cases) EXPECT_EQ(find_outside_quotes(text, '='), position) << text;
}

TEST(LeavesQuoteOpen, FollowsQuotesAndEscapesAsTheSplitDoes) {
  const std::pair<std::string_view, bool> cases[] = {
      {"write 0 0 \"HELLO", true},
      {"write 0 0 \"HELLO\"", false},
      {"write 0 0 \"A\" \"B", true},
      {"write 0 0 \"say \\\"hi\\\"\"", false},  // escaped quotes inside a closed text
      {"write 0 0 \\\"x", false},               // an escaped quote opens nothing
      {"T = \"GAME OVER", true},
      {"", false},
  };
  for (const auto& [text, open] : cases) EXPECT_EQ(leaves_quote_open(text), open) << text;
}

TEST(TrimTest, RemovesTheSixWhiteSpaceBytes) {
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim(" \t word \t"), "word");
  EXPECT_EQ(trim("\v\f a b\r\n"), "a b");
  EXPECT_EQ(trim("\xa0x\x85"), "\xa0x\x85");
}

}  // namespace
}  // namespace vl
