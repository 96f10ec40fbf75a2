# Homebrew formula: builds vistalume from source on macOS (see README.md,
# "macOS"). No release archive is published yet, so the URL names the archive
# that `git archive` makes of a checkout.
class Vistalume < Formula
  desc "Prepares and installs the screens of the vistalume C64 text overlay"
  url "file:///tmp/vistalume-1.1.tar.gz"
  version "1.1"
  license "MIT"

  depends_on "cmake" => :build
  depends_on "pkgconf" => :build
  depends_on "scdoc" => :build
  depends_on "libpng"
  depends_on "libusb"

  def install
    system "cmake", "-S", ".", "-B", "build", "-DVISTALUME_TESTS=OFF", *std_cmake_args
    system "cmake", "--build", "build"
    system "cmake", "--install", "build"
  end

  test do
    (testpath/"studio.conf").write "screen\n write 0 0 \"HI\"\n"
    system bin/"vistalume", "convert", "studio.conf", "studio.bin"
    assert_equal "VL", (testpath/"studio.bin").binread(2)
  end
end
