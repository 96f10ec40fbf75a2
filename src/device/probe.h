// Looking for the device on the bus: the one a command means, among those
// attached and those that other runs hold off the bus. Nothing here prints;
// what was found comes back as values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/device_lock.h"
#include "base/diagnostic.h"

namespace vl {

struct Search {
  // The device meant, when exactly one could be.
  std::optional<Attached> device;
  // Why none was chosen: more than one could be meant, or the bus could
  // not be read. Empty when none is attached.
  std::optional<Error> refused;
  // Devices that could not be opened to read their serial numbers, which
  // might have been the one meant.
  std::vector<UsbError> unreadable;
  // Places that other runs hold with nothing attached there now: their
  // devices are restarting, or moving between firmware and bootloader, and
  // may be the one meant. Each counts as one more device that could be
  // meant.
  std::vector<HeldPlace> away;
};

// The device that spec (--device, empty for any) means among those
// attached and those away: its place on the bus or its serial number. A
// device away has no serial number to go by: a spec in the form of a place
// means only that place, any other spec may mean it.
Search find_device(UsbBus& bus, const std::string& spec);

// Whether a device away is away still: its place held by a run, and
// nothing attached there. Looking sends nothing, so that a device still
// arriving is left alone.
bool still_away(UsbBus& bus, const HeldPlace& away);

// "error: failed to open the Vistalume device (1D50:6100)", for each
// component that was looked for and not found.
Error not_found(const std::string& spec, std::span<const Component* const> components);

}  // namespace vl
