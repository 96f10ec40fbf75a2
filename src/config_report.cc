/*
 * Prints a loaded configuration's warnings, memory report and capacity errors, then says whether
 * storing may go on.
 */
#include "config_report.h"

#include "report.h"

namespace vl {

bool report_for_storing(const LoadedConfig& loaded, bool strict) {
  print_findings(loaded.warnings, strict);
  print_text(memory_report(loaded.memory));
  print_findings(loaded.capacity, true);
  return loaded.capacity.empty() && !(strict && !loaded.warnings.empty());
}

}  // namespace vl
