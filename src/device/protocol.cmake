# The device's protocol over the UsbLink and UsbBus interfaces (usb_link.h):
# no libusb, no lock, no file, so the page's core builds it too (src/web).
set(device_protocol_sources device.cc device_options.cc install.cc backups.cc readback.cc session.cc store.cc transfer.cc
    upload.cc)
