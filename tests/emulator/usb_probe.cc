// Looks for the firmware through the usb module, as a device path asks for
// it, and asks the device found for its identification. Prints
// "present" or "absent", then the transfer's result and the reply.
//
//   usb_probe PATH

#include <cstdio>
#include <string>

#include "usb.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: usb_probe PATH\n", stderr);
    return 2;
  }
  vl::DeviceInfo info;
  info.path = argv[1];
  info.role = "Vistalume";
  info.vid = 0x1D50;
  info.pid = 0x6100;
  std::puts(vl::usb_ping(info) ? "present" : "absent");
  uint8_t reply[64] = {};
  int received = vl::usb_receive(info, 3, 0, 0, reply, false);
  std::printf("%d %.*s\n", received, received > 0 ? received : 0, reinterpret_cast<const char*>(reply));
  return 0;
}
