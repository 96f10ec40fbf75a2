// What the firmware update does with an Intel HEX file before it talks to
// the device, as a whole run: read the file, lay it out with readhex and
// write the image as a raw binary, as srec_cat and objcopy do.
//
//   bench_hex2bin IN.hex OUT.bin

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "files.h"
#include "intelhex.h"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fputs("usage: bench_hex2bin IN.hex OUT.bin\n", stderr);
    return 2;
  }
  std::vector<uint8_t> text;
  if (!vl::read_file(argv[1], text)) return 1;
  vl::HexImage image;
  std::string error;
  if (!vl::readhex(argv[1], text, image, error)) {
    std::fputs(error.c_str(), stderr);
    return 1;
  }
  std::fputs(image.warnings.c_str(), stderr);
  return vl::write_file(argv[2], std::span(image.bytes).first(static_cast<size_t>(image.size))) ? 0 : 1;
}
