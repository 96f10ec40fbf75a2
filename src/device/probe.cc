/*
 * Decides which device a --device spec means. The spec can be a bus place or a serial number.
 * Devices attached now are counted together with places that other runs hold while nothing is
 * attached there. find_device chooses only when exactly one device is possible; otherwise it
 * refuses and lists every candidate. still_away and not_found are used after a search that found
 * no device: one to check again on a device that was away, the other to build the error.
 */
#include "device/probe.h"

#include <algorithm>
#include <cctype>

namespace vl {

namespace {

// "1", "1-4", "1-4.2": a bus and the ports on the way to the device.
bool has_form_of_place(std::string_view spec) {
  // Consumes the leading digits of spec and reports whether there was at least one.
  auto digits = [&spec] {
    const size_t count = std::ranges::find_if_not(spec, [](unsigned char c) { return std::isdigit(c); }) - spec.begin();
    spec.remove_prefix(count);
    return count > 0;
  };
  if (!digits()) return false;
  // The first separator must be '-' and every later one '.'. So "1-4.2" passes, while "1.4" and
  // "1-4-2" fail.
  for (char separator = '-'; !spec.empty(); separator = '.') {
    if (spec.front() != separator) return false;
    spec.remove_prefix(1);
    if (!digits()) return false;
  }
  return true;
}

std::vector<HeldPlace> held_away(const std::string& spec, const std::vector<Attached>& attached) {
  std::vector<HeldPlace> away;
  for (HeldPlace& held : DeviceLock::held()) {
    const bool here =
        std::ranges::any_of(attached, [&held](const Attached& device) { return device.usb.place == held.place; });
    // A spec shaped like a place matches only that exact place. Any other spec, such as a serial
    // number, might mean a device that is away.
    const bool may_be_meant = spec.empty() || spec == held.place || !has_form_of_place(spec);
    if (!here && may_be_meant) away.push_back(std::move(held));
  }
  return away;
}

}  // namespace

Search find_device(UsbBus& bus, const std::string& spec) {
  UsbResult<std::vector<Attached>> attached = attached_devices(bus);
  // If the bus cannot be listed, the failure comes back as refused, with no candidates.
  if (!attached) return {std::nullopt, Error(attached.error().message), {}, {}};
  std::vector<Attached> candidates;
  for (const Attached& device : *attached) {
    if (spec.empty() || is_meant(device, spec)) candidates.push_back(device);
  }
  Search search;
  search.away = held_away(spec, *attached);
  // A single attached match is chosen only when no away place could also be meant.
  if (candidates.size() == 1 && search.away.empty()) {
    search.device = candidates.front();
    return search;
  }
  if (candidates.size() + search.away.size() > 1) {
    Error many(std::to_string(candidates.size() + search.away.size()) +
               " devices could be meant; choose one with --device PLACE or --device SERIAL:");
    for (const Attached& device : candidates) many.message += "\n  " + describe(device);
    for (const HeldPlace& held : search.away) {
      many.message += "\n  " + held.place + " off the bus, in use by " + held.run();
    }
    search.refused = many;
    return search;
  }
  // This point is reached with no attached candidate, or with nothing attached and at most one
  // place away. Unreadable devices are gathered from everything attached, since any of them might
  // be the one meant.
  for (const Attached& device : *attached) {
    if (device.usb.unreadable) search.unreadable.push_back(*device.usb.unreadable);
  }
  return search;
}

bool still_away(UsbBus& bus, const HeldPlace& away) {
  // A device at the place in either mode means it has returned.
  if (device_at(bus, away.place, DeviceMode::kFirmware) || device_at(bus, away.place, DeviceMode::kBootloader)) {
    return false;
  }
  return std::ranges::any_of(DeviceLock::held(), [&away](const HeldPlace& held) { return held.place == away.place; });
}

Error not_found(const std::string& spec, std::span<const Component* const> components) {
  std::vector<Error> missing;
  for (const Component* component : components) {
    const std::string device = std::string(component->role) + " device";
    missing.emplace_back("failed to open " + (spec.empty() ? "the " + device : device + " \"" + spec + "\"") + " (" +
                         usb_id(component->ids) + ")");
  }
  return *refusal(missing);
}

}  // namespace vl
