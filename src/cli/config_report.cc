/*
 * Prints warnings unless strict and always the memory report, then returns a refusal built from
 * the findings.
 */
#include "cli/config_report.h"

#include "base/report.h"

namespace vl {

Failure report_for_storing(const LoadedConfig& loaded, bool strict) {
  if (!strict) print_warnings(loaded.warnings);
  print_text(memory_report(loaded.memory));
  return refusal(strict ? all_findings(loaded) : loaded.capacity);
}

}  // namespace vl
