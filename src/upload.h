// Firmware and font uploads through the device's bootloader.
#pragma once

#include <string>

namespace vl {

bool update(const std::string& firmware);
bool font_update(const std::string& font);

}  // namespace vl
