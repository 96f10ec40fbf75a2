/*
 * Runs the driver while a Utf8Console stays alive around it.
 */
#include "console.h"
#include "driver.h"

int main(int argc, char* argv[]) {
  vl::Utf8Console console;
  return vl::run(argc, argv);
}
