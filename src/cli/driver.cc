#include "cli/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "base/platform.h"
#include "base/report.h"

namespace vl {

namespace {

// A window that a launcher opened closes as soon as the tool ends, taking
// the help with it: hold it until the user has read it.
void pause_if_started_outside_prompt() {
  if (!started_outside_prompt()) return;
  print_output("\n!THIS IS A COMMANDLINE APPLICTION, PLEASE RUN IT FROM A COMMAND PROMPT INSTEAD!\n\n");
  wait_for_key();
}

// A mistake on the command line: what it is, and where help is, rather than
// the whole help.
int usage_mistake(const Error& error) {
  print_error(error);
  print_text(kTryHelp);
  return 1;
}

// --help with the words of a command: that command's help.
std::string help_for(const std::vector<std::string>& words) {
  const CommandSpec* command = words.empty() ? nullptr : find_command(words[0]);
  return command ? command_help(*command) : help_text(command_table());
}

int run_command_line(int argc, char* argv[]) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  Result<CommandLine> line = parse_command_line(arguments);
  if (!line) return usage_mistake(line.error());
  // The user asked for it and got it.
  if (line->options.version) {
    print_output(version_text());
    return 0;
  }
  if (line->options.help) {
    print_output(help_for(line->words));
    return 0;
  }
  if (line->words.empty()) {
    print_output(help_text(command_table()));
    pause_if_started_outside_prompt();
    return 1;
  }
  line->options.time_scale = time_scale_from(std::getenv("VISTALUME_TEST_TIMESCALE"));
  Result<Selection, Unselected> selection = select_command(line->words);
  if (!selection) {
    if (selection.error().usage_mistake) return usage_mistake(selection.error().error);
    print_error(selection.error().error);
    return 1;
  }
  const CommandSpec& command = *selection->command;
  if (Failure foreign = refuse_foreign_options(*line, command.name)) {
    print_error(*foreign);
    return 1;
  }
  if (Failure failure = command.run({selection->arguments, line->options, command.need})) {
    print_error(*failure);
    return 1;
  }
  return 0;
}

}  // namespace

int run(int argc, char* argv[]) {
  int status = run_command_line(argc, argv);
  // What a command wrote may still sit in the buffer, and a failed write
  // (a full disk, a closed stream) shows only here.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // A command's own flush may have met the failure and left no reason.
    if (status == 0) print_error(errno ? system_error("standard output", errno)
                                       : Error("could not write to standard output"));
    return 1;
  }
  return status;
}

}  // namespace vl
