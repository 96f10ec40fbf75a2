/*
 * Keeps a UTF-8 console object alive for the whole of vl::run, whose exit status main returns.
 */
#include "cli/console.h"
#include "cli/driver.h"

int main(int argc, char* argv[]) {
  vl::Utf8Console console;
  return vl::run(argc, argv);
}
