/*
 * Converts a Config to and from its image, in which every field is one byte, and checks each image
 * it reads. write_image emits the magic, the timeout, the text pool, the controls and the screens
 * in that order, with each list preceded by its count. read_image and image_length run an
 * ImageReader over the same layout. The reader fills a Config field by field and checks each value
 * as it arrives. It defers the controls' screen numbers until every screen is known. Commands name
 * texts by index into the pool, so the pool must precede the screens on both sides.
 */
#include "config/image.h"

#include <algorithm>
#include <string>
#include <utility>

namespace vl {

// True when the span holds at least the magic's bytes and starts with them; any bytes after the
// magic are not looked at.
bool is_image(std::span<const uint8_t> bytes) {
  return bytes.size() >= kImageMagic.size() &&
         std::equal(kImageMagic.begin(), kImageMagic.end(), bytes.begin());
}

namespace {

// Counts and lengths are stored in one byte; the parser keeps them in range.
void put(std::vector<uint8_t>& out, size_t value) {
  // The cast keeps only the low eight bits, so a larger value wraps rather than failing: a command
  // length of 300 is written as 44.
  out.push_back(static_cast<uint8_t>(value));
}

void write_command(const ScreenCommand& command, std::vector<uint8_t>& out) {
  put(out, command.action);
  put(out, command.row);
  put(out, command.col);
  put(out, command.len);
  // A command without a text index is written as kNoString, which the reader takes as no text.
  put(out, command.string.value_or(kNoString));
}

void write_list(const ScreenCommandList& list, std::vector<uint8_t>& out) {
  put(out, list.commands.size());
  for (const ScreenCommand& command : list.commands) write_command(command, out);
}

void write_sample(const Sample& sample, std::vector<uint8_t>& out) {
  put(out, sample.pins.size());
  out.insert(out.end(), sample.pins.begin(), sample.pins.end());
  // The number of lists is not stored. The reader rebuilds the Sample from its pins and reads
  // exactly the lists that constructor creates, so both sides rely on it.
  for (const ScreenCommandList& list : sample.command_lists) write_list(list, out);
}

void write_screen(const Screen& screen, std::vector<uint8_t>& out) {
  put(out, screen.mode);
  write_list(screen.commands, out);
  put(out, screen.samples.size());
  for (const Sample& sample : screen.samples) write_sample(sample, out);
}

void write_control(const Control& control, std::vector<uint8_t>& out) {
  put(out, control.pin);
  put(out, control.mode);
  put(out, control.screens.size());
  // Screen numbers go out unchecked; the reader can compare them with the screen count only after
  // the last screen.
  out.insert(out.end(), control.screens.begin(), control.screens.end());
}

}  // namespace

std::vector<uint8_t> write_image(const Config& config) {
  std::vector<uint8_t> out(kImageMagic.begin(), kImageMagic.end());
  put(out, config.timeout);
  put(out, config.strings.size());
  // Each text is a length byte followed by its characters, with no terminator.
  for (const std::string& text : config.strings) {
    put(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
  }
  put(out, config.controls.size());
  for (const Control& control : config.controls) write_control(control, out);
  put(out, config.screens.size());
  for (const Screen& screen : config.screens) write_screen(screen, out);
  return out;
}

namespace {

// Reads the image front to back. Every byte, count and reference is checked
// before it is used, and the first fault ends the read with a message that
// names the offset of the offending byte.
class ImageReader {
 public:
  // Only a view of the bytes is kept, so they must outlive the read or length call.
  explicit ImageReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  Result<Config> read() {
    Config config;
    if (!read(config)) return error_;
    return config;
  }

  // Runs the same full read and checks as read, then returns the position after the last screen,
  // so trailing bytes are not counted.
  Result<size_t> length() {
    Config config;
    if (!read(config)) return error_;
    return pos_;
  }

 private:
  // A screen number of a control, kept until the number of screens is known.
  struct ScreenReference {
    // Where the screen-number byte sits, so a late failure can still name it.
    size_t offset;
    uint8_t screen;
  };

  // The chain follows the image's order, and && stops at the first step that fails, leaving the
  // error that fail recorded.
  bool read(Config& config) {
    if (!is_image(bytes_)) return fail(0, "does not begin with the magic \"VL\"");
    pos_ = kImageMagic.size();
    return next(config.timeout, "the timeout") && read_strings(config) &&
           read_controls(config) && read_screens(config) &&
           check_screen_references(config);
  }

  // Always returns false, so callers can write return fail(...) in one step.
  bool fail(size_t offset, std::string_view message) {
    error_ = Error::at_byte(offset, std::string(message));
    return false;
  }

  // At the end of the data pos_ equals the image's size, so a cut image reports the cut's offset.
  bool next(uint8_t& value, std::string_view what) {
    if (pos_ >= bytes_.size()) {
      return fail(pos_, "the image ends where " + std::string(what) + " was expected");
    }
    value = bytes_[pos_++];
    return true;
  }

  // The limit is exclusive: pin 24 against a limit of 24 fails with "pin 24 is not below 24"; unit
  // is appended verbatim.
  bool below(size_t offset, std::string_view what, unsigned value, unsigned limit,
             std::string_view unit = "") {
    if (value < limit) return true;
    return fail(offset, std::string(what) + " " + std::to_string(value) + " is not below " +
                            std::to_string(limit) + std::string(unit));
  }

  bool read_pin(uint8_t& pin) {
    // The offset is taken before next advances, so the message names the pin's own byte.
    size_t offset = pos_;
    return next(pin, "a pin number") && below(offset, "pin", pin, kNumPins);
  }

  bool read_strings(Config& config) {
    uint8_t count;
    if (!next(count, "the number of texts")) return false;
    for (int i = 0; i < count; ++i) {
      uint8_t length;
      if (!next(length, "the length of a text")) return false;
      // Comparing the remaining count avoids adding to pos_; the error names the image's end,
      // since the text runs past it.
      if (bytes_.size() - pos_ < length) {
        return fail(bytes_.size(), "the image ends within a text of length " +
                                       std::to_string(length));
      }
      std::string_view text(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
      pos_ += length;
      // pos_ has already passed the full stored length, so a three-byte text A, 0, B reads as "A"
      // and is written back with length 1.
      config.add_string(text.substr(0, text.find('\0')));
    }
    return true;
  }

  bool read_controls(Config& config) {
    uint8_t count;
    if (!next(count, "the number of controls")) return false;
    config.controls.resize(count);
    for (Control& control : config.controls) {
      uint8_t screens;
      if (!read_pin(control.pin) || !next(control.mode, "a control's mode") ||
          !next(screens, "a control's number of screens")) {
        return false;
      }
      control.screens.resize(screens);
      for (uint8_t& screen : control.screens) {
        size_t offset = pos_;
        if (!next(screen, "a screen number")) return false;
        // Held with its offset until check_screen_references knows how many screens there are.
        references_.push_back({offset, screen});
      }
    }
    return true;
  }

  bool read_command(ScreenCommand& command, const Config& config) {
    uint8_t len;
    uint8_t string;
    if (!next(command.action, "a command")) return false;
    // Only the row is range-checked; column and length are taken as they come.
    size_t row_offset = pos_;
    if (!next(command.row, "a command's row") ||
        !below(row_offset, "row", command.row, kNumRows) ||
        !next(command.col, "a command's column") || !next(len, "a command's length")) {
      return false;
    }
    size_t string_offset = pos_;
    if (!next(string, "a command's string number")) return false;
    command.len = len;
    // Only a write carries its text; other actions drop the number, and a
    // write without text keeps the stored length.
    if (command.action != kWrite || string == kNoString) return true;
    // The pool is already complete because texts precede screens in the image; with an empty pool
    // every index is refused.
    if (!below(string_offset, "string", string, config.strings.size(),
               ", the number of texts")) {
      return false;
    }
    // As the lenient cases show, a write with a stored length of 9 that names "HI" reads back with
    // length 2.
    config.set_string(command, string);
    return true;
  }

  bool read_command_list(ScreenCommandList& list, const Config& config) {
    uint8_t count;
    if (!next(count, "the number of commands")) return false;
    list.commands.resize(count);
    for (ScreenCommand& command : list.commands) {
      if (!read_command(command, config)) return false;
    }
    return true;
  }

  bool read_sample(Sample& sample, const Config& config) {
    // The count byte's offset, so a too-many-pins error points at it.
    size_t offset = pos_;
    uint8_t count;
    if (!next(count, "the number of a sample's pins")) return false;
    if (count > kMaxSamplePins) {
      return fail(offset, "a sample of " + std::to_string(count) + " pins has more than " +
                              std::to_string(kMaxSamplePins));
    }
    std::vector<uint8_t> pins(count);
    for (uint8_t& pin : pins) {
      if (!read_pin(pin)) return false;
    }
    // The constructor fixes how many command lists follow; they are read in order into those
    // lists.
    sample = Sample(std::move(pins));
    for (ScreenCommandList& list : sample.command_lists) {
      if (!read_command_list(list, config)) return false;
    }
    return true;
  }

  bool read_screens(Config& config) {
    uint8_t count;
    if (!next(count, "the number of screens")) return false;
    config.screens.resize(count);
    for (Screen& screen : config.screens) {
      uint8_t samples;
      if (!next(screen.mode, "a screen's mode") ||
          !read_command_list(screen.commands, config) ||
          !next(samples, "a screen's number of samples")) {
        return false;
      }
      screen.samples.resize(samples);
      for (Sample& sample : screen.samples) {
        if (!read_sample(sample, config)) return false;
      }
    }
    return true;
  }

  // Controls come before screens in the image, so their screen numbers can
  // only be checked once every screen has been read.
  bool check_screen_references(const Config& config) {
    // One counter per screen; it is indexed only after below has confirmed the number is in range.
    std::vector<int> drivers(config.screens.size());
    for (const ScreenReference& reference : references_) {
      if (!below(reference.offset, "screen", reference.screen, config.screens.size(),
                 ", the number of screens")) {
        return false;
      }
      // References are counted in image order, so the error names the reference that first pushes
      // a screen past kMaxEntries.
      if (++drivers[reference.screen] > kMaxEntries) {
        return fail(reference.offset, "screen " + std::to_string(reference.screen) +
                                          " is driven by more than " +
                                          std::to_string(kMaxEntries) + " controls");
      }
    }
    return true;
  }

  std::span<const uint8_t> bytes_;
  // After a successful read, one past the last screen's final byte.
  size_t pos_ = 0;
  // Set only by fail, and meaningful only after a read has returned false.
  Error error_;
  std::vector<ScreenReference> references_;
};

}  // namespace

// Each call builds a fresh reader, so no positions or references carry over between images.
Result<Config> read_image(std::span<const uint8_t> bytes) { return ImageReader(bytes).read(); }

Result<size_t> image_length(std::span<const uint8_t> bytes) { return ImageReader(bytes).length(); }

}  // namespace vl
