#include "device/probe.h"

namespace vl {

Search find_device(const std::string& spec) {
  UsbResult<std::vector<Attached>> attached = attached_devices();
  if (!attached) return {std::nullopt, Error(attached.error().message), {}};
  std::vector<Attached> candidates;
  for (const Attached& device : *attached) {
    if (spec.empty() || is_meant(device, spec)) candidates.push_back(device);
  }
  if (candidates.size() == 1) return {candidates.front(), std::nullopt, {}};
  Search search;
  if (candidates.size() > 1) {
    Error many(std::to_string(candidates.size()) +
               " devices could be meant; choose one with --device PLACE or --device SERIAL:");
    for (const Attached& device : candidates) many.message += "\n  " + describe(device);
    search.refused = many;
    return search;
  }
  for (const Attached& device : *attached) {
    if (device.usb.unreadable) search.unreadable.push_back(*device.usb.unreadable);
  }
  return search;
}

Error absent(const std::string& spec, std::span<const Component* const> components) {
  std::vector<Error> missing;
  for (const Component* component : components) {
    const std::string device = std::string(component->role) + " device";
    missing.emplace_back("failed to open " + (spec.empty() ? "the " + device : device + " \"" + spec + "\"") + " (" +
                         usb_id(component->ids) + ")");
  }
  return *refusal(missing);
}

std::string whereabouts(const std::string& place) {
  if (device_at(place, DeviceMode::kBootloader)) {
    return "the device stays in its bootloader; 'vistalume reset' starts its firmware";
  }
  if (device_at(place, DeviceMode::kFirmware)) return "the device runs its firmware";
  return "the device is no longer attached at " + place + "; replug it and run 'vistalume list'";
}

std::optional<Attached> Return::look() {
  std::optional<Attached> present = device_at(place_, mode_);
  if (!present) {
    left_ = true;
    return std::nullopt;
  }
  if (!left_ && old_address_ && present->usb.address == *old_address_) return std::nullopt;
  left_ = true;
  return present;
}

}  // namespace vl
