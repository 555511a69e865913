#include "core/image_files.h"

#include <fcntl.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace fw {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void failDecode(const std::string& label, const std::string& reason) {
  throw std::runtime_error("cannot decode '" + label + "': " + reason);
}

struct StbiFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// A file descriptor that is closed on scope exit unless released.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int fd() const { return fd_; }

  bool writeAll(const uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // Flushes to the disk and closes; both must succeed.
  bool syncAndClose() {
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return synced && closed;
  }

 private:
  int fd_;
};

constexpr size_t kMaxNameInTemporary = 200;

// Creates a new file beside the target with a name no other file has.
// Returns the descriptor (or -1) and sets tempPath.
int createTemporaryBeside(const fs::path& target, fs::path& tempPath) {
  static std::atomic<unsigned> counter{0};
  const fs::path folder = target.parent_path();
  // The target's name goes into the temporary's only while the result stays
  // well inside the file system's name limit.
  const std::string name = target.filename().string();
  const std::string stem =
      "." + (name.size() <= kMaxNameInTemporary ? name : std::string("brindlemoor")) + ".tmp" +
      std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder / (stem + "-" + std::to_string(counter++));
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void appendChunk(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Whether the encoder can represent the image: a TGA header holds each side
// in 16 bits, and the PNG encoder sizes its filtered rows (one filter byte
// per row) in an int.
bool encodable(const Image& image, bool png) {
  if (!png) return image.width <= 0xffff && image.height <= 0xffff;
  const int64_t rowBytes = int64_t{image.width} * image.channels + 1;
  return rowBytes * image.height <= INT_MAX;
}

std::vector<uint8_t> encode(const fs::path& path, const Image& image, bool png) {
  image.validate("cannot save " + quotedPath(path));
  std::vector<uint8_t> out;
  const bool fits = encodable(image, png);
  int ok = 0;
  if (fits && png) {
    ok = stbi_write_png_to_func(appendChunk, &out, image.width, image.height, image.channels,
                                image.pixels.data(), image.width * image.channels);
  } else if (fits) {
    // Set once: encoders run on several threads at a time.
    static const bool rleOff = (stbi_write_tga_with_rle = 0, true);
    (void)rleOff;
    ok = stbi_write_tga_to_func(appendChunk, &out, image.width, image.height, image.channels,
                                image.pixels.data());
  }
  if (ok == 0)
    throw std::runtime_error(
        std::string(png ? "cannot encode PNG for " : "cannot encode TGA for ") + quotedPath(path));
  return out;
}

}  // namespace

std::string quotedPath(const std::filesystem::path& path) {
  return "'" + toUtf8(path) + "'";
}

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
  const std::string failure = "cannot open " + quotedPath(path);
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw std::runtime_error(failure);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(failure);
  std::vector<uint8_t> bytes;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
  if (in.bad()) throw std::runtime_error(failure);
  return bytes;
}

void writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  const std::string cannotOpen = "cannot open " + quotedPath(path) + " for writing";
  // A file that exists but may not be written is refused, as opening it for
  // writing would refuse it; its replacement keeps its permissions.
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    throw std::runtime_error(cannotOpen);
  // Through a link the file it points to is replaced, and the link stays.
  std::error_code ec;
  fs::path target = path;
  if (exists && fs::is_symlink(path, ec)) target = fs::canonical(path, ec);
  if (ec) target = path;
  fs::path tempPath;
  OpenFile file(createTemporaryBeside(target, tempPath));
  if (file.fd() < 0) throw std::runtime_error(cannotOpen);
  if (exists && S_ISREG(existing.st_mode)) ::fchmod(file.fd(), existing.st_mode & 07777);
  bool ok = file.writeAll(bytes.data(), bytes.size());
  ok = file.syncAndClose() && ok;
  if (ok) {
    fs::rename(tempPath, target, ec);
    ok = !ec;
  }
  if (!ok) {
    fs::remove(tempPath, ec);
    throw std::runtime_error("failed writing " + quotedPath(path));
  }
}

Image decodeImage(const uint8_t* data, size_t size, const std::string& label) {
  if (size > static_cast<size_t>(INT_MAX)) failDecode(label, "file too large");
  static const uint8_t noBytes = 0;
  if (size == 0) data = &noBytes;
  const int length = static_cast<int>(size);
  int width = 0, height = 0, channels = 0;
  // The header alone tells the size; refuse huge claims before allocating.
  if (stbi_info_from_memory(data, length, &width, &height, &channels) != 0) {
    const int64_t texels = int64_t{width} * int64_t{height};
    if (width > kMaxDecodedSide || height > kMaxDecodedSide || texels > kMaxDecodedTexels)
      failDecode(label,
                 "image too large (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  }
  std::unique_ptr<stbi_uc, StbiFree> decoded(
      stbi_load_from_memory(data, length, &width, &height, &channels, 0));
  if (!decoded) {
    const char* reason = stbi_failure_reason();
    failDecode(label, reason != nullptr ? reason : "unknown error");
  }
  Image image(width, height, channels);
  std::memcpy(image.pixels.data(), decoded.get(), image.pixels.size());
  return image;
}

Image decodeImage(const std::vector<uint8_t>& bytes, const std::string& label) {
  return decodeImage(bytes.data(), bytes.size(), label);
}

Image loadImage(const std::filesystem::path& path) {
  return decodeImage(readFileBytes(path), toUtf8(path));
}

void savePng(const std::filesystem::path& path, const Image& image) {
  writeFileBytes(path, encode(path, image, true));
}

void saveTga(const std::filesystem::path& path, const Image& image) {
  writeFileBytes(path, encode(path, image, false));
}

}  // namespace fw
