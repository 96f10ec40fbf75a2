// The words of the hints that tell how to let a program reach the device,
// which the tool's platform files and the page's share.
#pragma once

namespace vl {

inline constexpr const char* kBindWinUsb =
    "bind the WinUSB driver to 1D50:6100 and 16C0:05DC, for instance with Zadig (see README-Windows.txt)";
// What the page cannot use that the command line can.
inline constexpr const char* kOtherWindowsDrivers =
    "a device bound to libusbK or libusb-win32 works for the command line but not for the page";
inline constexpr const char* kSnapChromium = "for Ubuntu's snap Chromium, run 'snap connect chromium:raw-usb'";

}  // namespace vl
