/*
 * Tests the image file layer: saving images as PNG or TGA and loading them back, decoding
 * in-memory bytes under a label used in error messages, and reading and writing whole files. Each
 * test works in the folder given by fwtest::TempFolderTest and then inspects that folder with
 * entries(), which shows that no temporary or partial file was left behind. Writes are expected to
 * replace the target as a whole, keep its permissions, and replace a symlink rather than follow
 * it. Under WriteMode::KeepExisting they must leave any existing entry alone and return false.
 * Failures are checked by their full message text through messageOf.
 */
#include "core/image_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/temp_folder_test.h"
#include "tests/message_of.h"
#include "tests/unprivileged.h"

namespace {

namespace fs = std::filesystem;

using fwtest::messageOf;

class ImageFiles : public fwtest::TempFolderTest {
 protected:
  fs::path path(const std::string& name) const { return folder_ / name; }
  // Lists only file names, in directory order, which the filesystem does not fix; tests compare
  // the list only when it holds at most one name, or else check its size.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename());
    return names;
  }
};

// Wraps a path in single quotes the way the error messages under test do, so expected messages can
// be built from real paths.
std::string quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

// An 18-byte uncompressed true-colour TGA header claiming the given size.
std::vector<uint8_t> tgaHeader(int width, int height) {
  // Per the TGA format, byte 2 is the image type, bytes 12 to 15 hold width and height
  // little-endian, and byte 16 is bits per pixel; 16385 (0x4001) is stored as 0x01, 0x40. No pixel
  // bytes follow the header.
  std::vector<uint8_t> h(18, 0);
  h[2] = 2;
  h[12] = static_cast<uint8_t>(width & 0xff);
  h[13] = static_cast<uint8_t>(width >> 8);
  h[14] = static_cast<uint8_t>(height & 0xff);
  h[15] = static_cast<uint8_t>(height >> 8);
  h[16] = 24;
  return h;
}

TEST_F(ImageFiles, ChannelCountsSurviveASaveAndLoad) {
  // Each channel count is saved in both formats, so the loader must return the count it was given
  // rather than widen it; values i*17 wrap modulo 256 and differ for all 24 bytes of the largest
  // 3x2 image.
  for (int channels = 1; channels <= 4; ++channels) {
    fw::Image image(3, 2, channels);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 17);
    for (const bool png : {true, false}) {
      const fs::path file = path(png ? "round.png" : "round.tga");
      png ? fw::savePng(file, image) : fw::saveTga(file, image);
      const fw::Image back = fw::loadImage(file);
      EXPECT_EQ(back.channels, channels) << file;
      EXPECT_EQ(back.width, 3);
      EXPECT_EQ(back.height, 2);
      EXPECT_EQ(back.pixels, image.pixels) << file << " channels " << channels;
    }
  }
}

TEST_F(ImageFiles, OnePixelPngAndUncompressedTga) {
  fw::Image grey(1, 1, 1);
  grey.pixels[0] = 200;
  fw::savePng(path("one.png"), grey);
  const std::vector<uint8_t> png = fw::readFileBytes(path("one.png"));
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
  // decodeImage detects the format from the content, since the same call decodes the TGA below.
  EXPECT_EQ(fw::decodeImage(png, "one").pixels, grey.pixels);

  fw::saveTga(path("one.tga"), grey);
  const std::vector<uint8_t> tga = fw::readFileBytes(path("one.tga"));
  // Any image ID, colour map or footer would change this exact size.
  ASSERT_EQ(tga.size(), 19u);  // header and one grey byte
  EXPECT_EQ(tga[2], 3);        // uncompressed greyscale, not run-length coded
  EXPECT_EQ(tga[18], 200);
  EXPECT_EQ(fw::decodeImage(tga, "one").pixels, grey.pixels);
}

TEST_F(ImageFiles, DecodeFailuresNameTheLabel) {
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  // Eleven bytes of text match no known header.
  EXPECT_EQ(messageOf([&] { fw::decodeImage(text, "x"); }),
            "cannot decode 'x': unknown image type");
  // A null pointer with zero length gives the same message as unrecognised bytes.
  EXPECT_EQ(messageOf([&] { fw::decodeImage(nullptr, 0, "empty"); }),
            "cannot decode 'empty': unknown image type");
}

TEST_F(ImageFiles, HugeHeadersAreRefusedBeforeDecoding) {
  // These headers carry no pixel bytes, yet the refusal names the size rather than truncation, so
  // the size is judged from the header before any pixels are read.
  EXPECT_EQ(messageOf([&] { fw::decodeImage(tgaHeader(23169, 23169), "big.tga"); }),
            "cannot decode 'big.tga': image too large (23169x23169)");
  // 16385 by 1 is refused while 16384 by 1 gets past the size check below, so 16384 is an accepted
  // width.
  EXPECT_EQ(messageOf([&] { fw::decodeImage(tgaHeader(16385, 1), "wide"); }),
            "cannot decode 'wide': image too large (16385x1)");
  // Within the limits a header without its pixels is refused all the same.
  EXPECT_EQ(messageOf([&] { fw::decodeImage(tgaHeader(16384, 1), "edge"); }),
            "cannot decode 'edge': truncated image data");
}

TEST_F(ImageFiles, ReadingAMissingFileOrAFolderCannotOpenWithTheReason) {
  // The system's error text for the failed open is appended after the quoted path.
  EXPECT_EQ(messageOf([&] { fw::loadImage(path("missing.png")); }),
            "cannot open " + quoted(path("missing.png")) + ": No such file or directory");
  EXPECT_EQ(messageOf([&] { fw::readFileBytes(folder_); }),
            "cannot open " + quoted(folder_) + ": Is a directory");
  // A regular file used as a folder in the path gives "Not a directory".
  fw::writeFileBytes(path("file"), {1});
  EXPECT_EQ(messageOf([&] { fw::readFileBytes(path("file") / "x"); }),
            "cannot open " + quoted(path("file") / "x") + ": Not a directory");
}

TEST_F(ImageFiles, ABadImageIsRefusedBeforeTheFileIsTouched) {
  fw::Image image(2, 2, 3);
  // The 2x2x3 shape is valid and needs 12 bytes, but the pixels now hold 11.
  image.pixels.resize(11);
  EXPECT_EQ(
      messageOf([&] { fw::savePng(path("x.png"), image); }),
      "cannot save " + quoted(path("x.png")) + ": 2x2x3 image needs 12 bytes of pixels, has 11");
  // The mismatch is caught before any file is opened, so the folder stays empty.
  EXPECT_TRUE(entries().empty());
}

TEST_F(ImageFiles, ATgaWiderThanItsHeaderCanHoldIsRefused) {
  // The TGA header keeps each side in 16 bits; a wider image would be
  // written with a wrong size.
  const fs::path file = path("wide.tga");
  // 65536 is one past what 16 bits hold; the save fails before any file is created.
  EXPECT_EQ(messageOf([&] { fw::saveTga(file, fw::Image(65536, 1, 1)); }),
            "cannot encode TGA for " + quoted(file));
  EXPECT_TRUE(entries().empty());
  // 65535 is the widest that fits: the file is the 18-byte header plus one byte per texel, with
  // width bytes 0xff, 0xff.
  fw::saveTga(file, fw::Image(65535, 1, 1));
  const std::vector<uint8_t> bytes = fw::readFileBytes(file);
  ASSERT_EQ(bytes.size(), 18u + 65535u);
  EXPECT_EQ(bytes[12], 0xff);
  EXPECT_EQ(bytes[13], 0xff);
}

TEST_F(ImageFiles, ALongFileNameCanBeWritten) {
  const fs::path file = path(std::string(250, 'n') + ".png");
  // The single entry afterwards shows that even with a 254-character name no temporary file is
  // left.
  fw::savePng(file, fw::Image(1, 1, 1));
  EXPECT_EQ(fw::loadImage(file).width, 1);
  EXPECT_EQ(entries().size(), 1u);
}

TEST_F(ImageFiles, WritingReplacesTheFileWholeAndLeavesNoTemporary) {
  const fs::path file = path("data.bin");
  fw::writeFileBytes(file, {1, 2, 3, 4, 5});
  // The second write is shorter, so a write over the old bytes without truncating would leave
  // bytes 4 and 5 at the end.
  fw::writeFileBytes(file, {9, 8});
  EXPECT_EQ(fw::readFileBytes(file), (std::vector<uint8_t>{9, 8}));
  EXPECT_EQ(entries(), std::vector<std::string>{"data.bin"});
}

TEST_F(ImageFiles, AReplacedFileKeepsItsPermissions) {
  const fs::path file = path("private.png");
  fw::writeFileBytes(file, {1});
  // Mode 0600 is set before the save and must hold after it.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  fw::savePng(file, fw::Image(1, 1, 1));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ImageFiles, WritingToALinkReplacesTheLinkNotWhatItPointsTo) {
  // The link may point anywhere outside the folder written to; that file
  // must stay as it was.
  fs::create_directory(path("outside"));
  const fs::path outside = path("outside") / "precious.bin";
  fw::writeFileBytes(outside, {1});
  fs::create_directory(path("out"));
  const fs::path link = path("out") / "map.png";
  fs::create_symlink(outside, link);
  fw::writeFileBytes(link, {2, 3});
  // The link itself has become a regular file holding the new bytes.
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(fw::readFileBytes(link), (std::vector<uint8_t>{2, 3}));
  EXPECT_EQ(fw::readFileBytes(outside), std::vector<uint8_t>{1});
  // One entry in out shows that no temporary was left beside the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("out")), fs::directory_iterator()), 1);
}

TEST_F(ImageFiles, KeepingExistingNeverReplacesAnEntry) {
  const fs::path file = path("taken.png");
  fw::writeFileBytes(file, {1});
  const fs::path dangling = path("dangling.png");
  // A symlink to a missing path still counts as an existing entry for KeepExisting.
  fs::create_symlink(path("nowhere"), dangling);
  for (const fs::path& target : {file, dangling})
    EXPECT_FALSE(fw::writeFileBytes(target, {2}, fw::WriteMode::KeepExisting)) << target;
  EXPECT_EQ(fw::readFileBytes(file), std::vector<uint8_t>{1});
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_TRUE(fw::savePng(path("new.png"), fw::Image(1, 1, 1), fw::WriteMode::KeepExisting));
  EXPECT_EQ(fw::loadImage(path("new.png")).width, 1);
  // taken.png, dangling.png and new.png; the refused writes left nothing else.
  EXPECT_EQ(entries().size(), 3u);
}

// Two writers race for one new name, again and again: each time exactly one
// of them wins and the file holds its bytes whole; no temporary is left.
TEST_F(ImageFiles, TwoWritersRacingForANewNameNeverReplaceEachOther) {
  const fs::path file = path("race.bin");
  for (int round = 0; round < 50; ++round) {
    fs::remove(file);
    std::atomic<int> ready{0};
    // Each thread writes only its own slot, and the slots are read after join, which orders those
    // writes before the reads.
    bool won[2] = {false, false};
    auto writer = [&](int which) {
      // Each thread bumps ready and spins until both have, so the two writes start as close
      // together as the scheduler allows.
      ++ready;
      while (ready < 2) {
      }
      won[which] = fw::writeFileBytes(file, std::vector<uint8_t>(4096, uint8_t(which + 1)),
                                      fw::WriteMode::KeepExisting);
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();
    // Exactly one must be true: both would mean one write replaced the other, neither would mean
    // the name was lost.
    ASSERT_NE(won[0], won[1]) << "round " << round;
    // The file holds 4096 copies of the winner's byte, 1 for thread 0 and 2 for thread 1, never a
    // mix.
    EXPECT_EQ(fw::readFileBytes(file), std::vector<uint8_t>(4096, uint8_t(won[0] ? 1 : 2)));
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"race.bin"});
}

TEST_F(ImageFiles, FilesAreSizedBeforeTheyAreRead) {
  // /dev/zero is a character device with no end, so it is refused from its type without being
  // read.
  EXPECT_EQ(messageOf([&] { fw::loadImage("/dev/zero"); }),
            "cannot open '/dev/zero': not a regular file");
  const fs::path pipe = path("pipe.png");
  // A read from a FIFO would block until a writer appears; it too is refused from its type.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(messageOf([&] { fw::readFileBytes(pipe); }),
            "cannot open " + quoted(pipe) + ": not a regular file");
  // A sparse file: its size costs no disk and, refused unread, no memory.
  const fs::path huge = path("huge.tga");
  std::ofstream(huge).put('x');
  // The expected message shows kMaxImageFileBytes is 1073741824, so one byte more is refused.
  fs::resize_file(huge, fw::kMaxImageFileBytes + 1);
  EXPECT_EQ(messageOf([&] { fw::loadImage(huge); }),
            "cannot open " + quoted(huge) + ": file too large (1073741825 bytes)");
  // With 10 as the second argument the refusal is the same and still gives the file's real size.
  EXPECT_EQ(messageOf([&] { fw::readFileBytes(huge, 10); }),
            "cannot open " + quoted(huge) + ": file too large (1073741825 bytes)");
}

// The buffer that is not zeroed first holds what the file holds, whatever
// its size.
TEST_F(ImageFiles, FileContentsAreTheFileBytes) {
  for (const size_t size : {size_t{0}, size_t{1}, size_t{70001}}) {
    std::vector<uint8_t> bytes(size);
    // i*7+3 gives mostly non-zero bytes, so a buffer left unread would not match the file.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    const fs::path file = path("bytes.bin");
    fw::writeFileBytes(file, bytes);
    const fw::FileContents contents = fw::readFileContents(file);
    ASSERT_EQ(contents.size, size);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), contents.bytes.get())) << size;
  }
}

TEST_F(ImageFiles, AReadOnlyFileIsNotReplaced) {
  // The check runs inside fwtest::runUnprivileged, which supplies the folder to use.
  fwtest::runUnprivileged([](const fs::path& folder) {
    const fs::path file = folder / "locked.png";
    fw::writeFileBytes(file, {1});
    // Read-only for the owner, so the save fails at open and the one byte stays.
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_EQ(messageOf([&] { fw::savePng(file, fw::Image(1, 1, 1)); }),
              "cannot open " + quoted(file) + " for writing: Permission denied");
    EXPECT_EQ(fw::readFileBytes(file), std::vector<uint8_t>{1});
  });
}

TEST_F(ImageFiles, AFailedWriteKeepsWhatWasThere) {
  const fs::path missingFolder = path("no-such-folder") / "a.png";
  // A missing parent folder fails at open, before any bytes are written.
  EXPECT_EQ(messageOf([&] { fw::writeFileBytes(missingFolder, {1}); }),
            "cannot open " + quoted(missingFolder) + " for writing: No such file or directory");
  fw::writeFileBytes(path("file"), {1});
  EXPECT_EQ(messageOf([&] { fw::writeFileBytes(path("file") / "a.png", {1}); }),
            "cannot open " + quoted(path("file") / "a.png") + " for writing: Not a directory");
  // Removed so the final entries() check sees only occupied.png.
  fs::remove(path("file"));

  // A folder in the way: the bytes can be written beside it but not put in
  // its place.
  const fs::path occupied = path("occupied.png");
  fs::create_directory(occupied);
  fs::path keep = occupied / "keep";
  fw::writeFileBytes(keep, {7});
  // The open succeeds here and only putting the bytes in place fails, hence "failed writing"
  // rather than "cannot open".
  EXPECT_EQ(messageOf([&] { fw::savePng(occupied, fw::Image(1, 1, 1)); }),
            "failed writing " + quoted(occupied) + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(occupied));
  EXPECT_EQ(fw::readFileBytes(keep), std::vector<uint8_t>{7});
  // The bytes written beside the folder were removed after the failure.
  EXPECT_EQ(entries(), std::vector<std::string>{"occupied.png"});
}

// The file size limit of this process stands in for a full disk: the write
// fails part way with the system's reason, and the old file stays whole.
TEST_F(ImageFiles, AWriteThatRunsOutOfRoomSaysWhyAndKeepsTheOldFile) {
  const fs::path file = path("map.png");
  fw::writeFileBytes(file, std::vector<uint8_t>(100, 7));
  // The current limit is saved so the test can restore it.
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // With SIGXFSZ ignored, a write past the limit fails with "File too large" instead of ending the
  // process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  // 1000 bytes lets the old 100-byte file stand but stops the 4096-byte write part way.
  limited.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string message =
      messageOf([&] { fw::writeFileBytes(file, std::vector<uint8_t>(4096, 1)); });
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(message, "failed writing " + quoted(file) + ": File too large");
  EXPECT_EQ(fw::readFileBytes(file), std::vector<uint8_t>(100, 7));
  EXPECT_EQ(entries(), std::vector<std::string>{"map.png"});
}

}  // namespace
