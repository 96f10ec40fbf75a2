#include "config_report.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "footprint.h"
#include "layout.h"
#include "report.h"

namespace vl {

bool report_for_storing(const Config& config, std::vector<Warning> read_warnings, size_t image_size, bool strict) {
  std::vector<Warning> layout = with_layout(std::move(read_warnings), config);
  print_findings(layout, strict);
  std::fputs(memory_report(config, image_size).c_str(), stderr);
  std::vector<Diagnostic> capacity = check_capacity(config, image_size);
  print_findings(capacity, true);
  return capacity.empty() && !(strict && !layout.empty());
}

}  // namespace vl
