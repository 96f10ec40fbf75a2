// What the firmware update does with an Intel HEX file before it talks to
// the device, as a whole run: read the file, lay it out with read_hex and
// write the image as a raw binary, as srec_cat and objcopy do.
//
//   bench_hex2bin IN.hex OUT.bin

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "base/files.h"
#include "config/intelhex.h"
#include "base/report.h"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fputs("usage: bench_hex2bin IN.hex OUT.bin\n", stderr);
    return 2;
  }
  vl::Result<std::vector<uint8_t>> text = vl::read_file(argv[1]);
  if (!text) {
    vl::print_error(text.error());
    return 1;
  }
  std::vector<vl::Warning> warnings;
  vl::Result<vl::HexImage> image = vl::read_hex(argv[1], *text, warnings);
  vl::print_warnings(warnings);
  if (!image) {
    vl::print_error(image.error());
    return 1;
  }
  vl::Failure failure = vl::write_file(argv[2], image->bytes);
  if (failure) vl::print_error(*failure);
  return failure ? 1 : 0;
}
