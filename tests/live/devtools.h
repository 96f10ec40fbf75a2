// One headless Chromium for many looks at pages, driven through its DevTools
// protocol on a pipe: each page opens in a tab of its own and is looked at
// once it says it is done, with no fixed wait.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "process.h"

namespace vl::test {

// A path as a file URL, with the bytes that would end or change it encoded.
std::string file_url(const std::string& path);

class DevTools {
 public:
  // argv starts the browser, with no page; its output goes nowhere.
  DevTools(const std::string& dir, std::vector<std::string> argv);
  ~DevTools();
  DevTools(const DevTools&) = delete;
  DevTools& operator=(const DevTools&) = delete;

  // The page at url in a window of width×height, once the script
  // expression ready holds there, or nothing after the limit.
  std::optional<Pixels> screenshot(const std::string& url, uint32_t width, uint32_t height, const std::string& ready);
  std::optional<std::string> dom(const std::string& url, const std::string& ready);

  // A tab showing url, once ready holds, or nothing after the limit: its
  // target and session.
  struct Tab {
    std::string target, session;
  };
  std::optional<Tab> open_tab(const std::string& url, uint32_t width, uint32_t height, const std::string& ready,
                              std::chrono::seconds limit = kLimit);
  void close_tab(const Tab& tab);
  // What a script's body returns, awaited, as text, run as though the user
  // acted: "error: ..." where it throws; nothing when the browser is gone
  // or slower than the limit.
  std::optional<std::string> run(const Tab& tab, const std::string& body);
  // Sets the file input that selector finds to these files, as a user
  // choosing them does.
  bool choose_files(const Tab& tab, const std::string& selector, const std::vector<std::string>& paths);

 private:
  // A command's answer, the events before it skipped; nothing when the
  // browser is gone or slower than the limit.
  std::optional<std::string> call(const std::string& method, const std::string& params,
                                  const std::string& session = "", std::chrono::seconds limit = kLimit);
  std::optional<std::string> evaluate(const Tab& tab, const std::string& expression,
                                      std::chrono::seconds limit = kLimit);

  pid_t pid_ = -1;  // leads a process group of its own
  int to_ = -1, from_ = -1;
  int last_id_ = 0;
  std::string buffer_;
  static constexpr std::chrono::seconds kLimit{60};
};

}  // namespace vl::test
