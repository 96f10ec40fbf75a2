// Whole files in and out of memory. A failure comes back as "NAME: system
// error text".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"

namespace vl {

// Far more than any file the tool reads can usefully hold.
inline constexpr size_t kMaxFileBytes = size_t{64} << 20;

// Whether a file name is "-", which stands for standard input where a file
// is read and standard output where one is written. Only "-" itself: after
// "--" a name such as "-x.conf" is a file. (is_inherited_stream below also
// takes /dev/stdout and the like.)
bool is_dash(std::string_view filename);

// The bytes of a file; "-" means standard input, read to its end. A file
// larger than kMaxFileBytes is refused as too large.
Result<std::vector<uint8_t>> read_file(const std::string& filename);
// read_file for a file that is followed as it changes: refused, without
// waiting, when the name leads to anything but a regular file ("NAME: not a
// regular file"), such as a FIFO, whose open would wait for a writer.
Result<std::vector<uint8_t>> read_regular_file(const std::string& filename);
// At most the first `most` bytes of a file, to see what it holds without
// reading all of it.
Result<std::vector<uint8_t>> read_file_start(const std::string& filename, size_t most);
// The same of a file that is about to be replaced: nothing where the name
// leads nowhere, to anything but a regular file (which is written in place,
// never looked at), or to a file that cannot be read.
std::optional<std::vector<uint8_t>> regular_file_start(const std::string& filename, size_t most);

// 0 when the file opens to be read and is no directory; otherwise why not,
// as an errno value (EISDIR for a directory). "-" is standard input: 0.
int open_error(const std::string& filename);

// Replaces the file whole or not at all: the data goes to a temporary file
// in the same directory, reaches the disk, and is then renamed over the
// file, which keeps its mode, and its owner and group where the process may
// set them; a symbolic link keeps pointing at the file it names. The
// temporary's name is fixed for each file, so that one a killed run left is
// cleared by the next, and a second run that finds it in use fails instead
// of mixing its bytes in. A device or a pipe is written in place; "-",
// /dev/stdout, /dev/stderr and /dev/fd/N are the streams the process
// already has, written where they stand.
Failure write_file(const std::string& filename, std::span<const uint8_t> data);

// Whether write_file takes the name for a stream the process inherited:
// "-", /dev/stdout, /dev/stderr, /dev/fd/N.
bool is_inherited_stream(const std::string& filename);

// Makes `copy` a copy of the regular file `original`, whole or not at all as
// write_file does, with the original's mode, owner and group, whatever its
// size.
Failure copy_file(const std::string& original, const std::string& copy);

// The last part of a path, after its last slash or backslash.
std::string base_name(const std::string& path);

bool has_suffix_ignoring_case(std::string_view name, std::string_view suffix);

}  // namespace vl
