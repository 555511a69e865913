/*
 * Tests PodArchive::open and read, and the POD list readers. A POD needs at least 84 header bytes,
 * which hold a label and an entry count. A 40-byte directory record per entry follows, with
 * 32-byte names that are upper-cased on open. Open checks the header, then the table length, then
 * each record against the file size, and every error starts "POD <path>: ". parsePodList reads
 * pod.ini text as a count followed by that many names. readPodList finds the file, or falls back
 * to four default archives when there is none.
 */
#include "game/pod_archive.h"

#include <gtest/gtest.h>

#include "tests/game/game_fixtures.h"

namespace {

using fy::PodArchive;
using fytest::Bytes;
using fytest::bytesOf;
using fytest::makePod;
using fytest::makeRawPod;
using fytest::TempTree;

// Each case overwrites the same x.pod. The function checks that the error starts with the "POD
// <path>: " prefix and returns the text after it, or "opened" when open succeeds.
std::string openError(const TempTree& tree, const Bytes& bytes) {
  const auto path = tree.write("x.pod", bytes);
  try {
    PodArchive::open(path);
  } catch (const std::runtime_error& e) {
    const std::string lead = "POD " + path.string() + ": ";
    EXPECT_EQ(std::string(e.what()).rfind(lead, 0), 0u) << e.what();
    return std::string(e.what()).substr(lead.size());
  }
  return "opened";
}

// Both spellings are stored upper-cased and both entries are kept. find takes an exact upper-case
// key and returns the first of the duplicates. read upper-cases its argument first. An empty entry
// reads as empty bytes, while a missing one gives a false result.
TEST(PodArchive, OpensEntriesWithLabelUpperCasedNamesAndFirstDuplicate) {
  TempTree tree;
  const auto path = tree.write("a.pod", makePod({{"art\\rock.raw", bytesOf("first")},
                                                 {"ART\\ROCK.RAW", bytesOf("second")},
                                                 {"models\\x.bin", {}}},
                                                "My label"));
  const PodArchive pod = PodArchive::open(path);
  EXPECT_EQ(pod.label, "My label");
  ASSERT_EQ(pod.entries.size(), 3u);
  EXPECT_EQ(pod.entries[0].name, "ART\\ROCK.RAW");
  EXPECT_EQ(pod.entries[1].name, "ART\\ROCK.RAW");
  EXPECT_EQ(pod.find("ART\\ROCK.RAW"), &pod.entries[0]);
  EXPECT_EQ(pod.find("art\\rock.raw"), nullptr);  // find takes an exact key
  EXPECT_EQ(pod.read("art\\Rock.raw"), bytesOf("first"));
  EXPECT_EQ(pod.read("MODELS\\X.BIN"), Bytes());
  EXPECT_FALSE(pod.read("ART\\NONE.RAW"));
}

// A 32-character name and an 80-character label fill their fields with no terminator and are still
// read in full.
TEST(PodArchive, FullLengthNamesAndLabelsHaveNoTerminator) {
  TempTree tree;
  const std::string name(32, 'n');
  const std::string label(80, 'L');
  const PodArchive pod = PodArchive::open(tree.write("a.pod", makePod({{name, {}}}, label)));
  EXPECT_EQ(pod.entries.at(0).name, std::string(32, 'N'));
  EXPECT_EQ(pod.label, label);
}

// The checks run in this order. Fewer than 84 bytes fails first. A count of 0 opens, a negative
// count fails, and a count above 1,000,000 fails. The table must then fit the file: 84 + 16 = 100
// bytes cannot hold 1,000,000 × 40 bytes, and two records need 164 bytes, more than one record's
// 124.
TEST(PodArchive, HeaderChecksInOrder) {
  TempTree tree;
  const struct {
    Bytes bytes;
    std::string detail;
  } cases[] = {
      {Bytes(83, 0), "too small to be a .POD (truncated?)"},
      {makeRawPod(0, {}), "opened"},
      {makeRawPod(-1, {}), "negative file count in header - not a valid .POD"},
      {makeRawPod(1000001, {}), "absurd file count in header - not a valid .POD"},
      // A 100-byte file claiming a million entries fails before any allocation.
      {makeRawPod(1000000, {}, Bytes(16, 0)), "directory table runs past end of file (truncated?)"},
      {makeRawPod(2, {{"A", 0, 0}}), "directory table runs past end of file (truncated?)"},
  };
  for (const auto& c : cases) EXPECT_EQ(openError(tree, c.bytes), c.detail);
}

// The bound is inclusive. 84 + 40 × 1,000,000 = 40,000,084 bytes holds exactly one million empty
// records.
TEST(PodArchive, MillionEntriesAcceptedWhenTheFileHoldsThem) {
  TempTree tree;
  Bytes bytes = makeRawPod(1000000, {});
  bytes.resize(84 + 40 * 1000000, 0);
  const PodArchive pod = PodArchive::open(tree.write("big.pod", bytes));
  EXPECT_EQ(pod.entries.size(), 1000000u);
}

// Three records and a 10-byte tail give a 214-byte file. An entry at 204 of size 10 ends exactly
// at 214 and passes. One of size 11 ends at 215 and fails as "entry 1". A size-0 entry at ptr 214
// passes too. Errors count entries from 0 and show the upper-cased name.
TEST(PodArchive, RecordChecksNameThePositionFromZero) {
  TempTree tree;
  const int32_t end = 84 + 3 * 40 + 10;
  const Bytes tail(10, 7);
  const struct {
    std::vector<fytest::PodRecord> records;
    std::string detail;
  } cases[] = {
      {{{"a", 0, 0}, {"b", 1, 84}, {"c\\x", -5, 0}}, "entry 2 (C\\X): negative size -5"},
      {{{"a", 0, -3}, {"b", 1, 84}, {"c", 0, 0}}, "entry 0 (A): negative ptr -3"},
      {{{"a", 10, end - 10}, {"b", 11, end - 10}, {"c", 0, 0}},
       "entry 1 (B): ptr+size " + std::to_string(end + 1) + " past end " + std::to_string(end)},
      {{{"a", 10, end - 10}, {"b", 0, end}, {"c", 0, 0}}, "opened"},
  };
  for (const auto& c : cases) EXPECT_EQ(openError(tree, makeRawPod(3, c.records, tail)), c.detail);
}

// read opens the file again each time. When the file has shrunk from 4096 to 8 bytes, the recorded
// size no longer fits and read throws "short read". Once the file is removed, read throws "cannot
// be opened for reading".
TEST(PodArchive, ReadOfAnArchiveThatShrankFailsWithoutAllocating) {
  TempTree tree;
  const auto path = tree.write("a.pod", makePod({{"ART\\BIG.RAW", Bytes(4096, 1)}}));
  const PodArchive pod = PodArchive::open(path);
  tree.write("a.pod", makePod({{"ART\\BIG.RAW", Bytes(8, 1)}}));
  try {
    pod.read("ART\\BIG.RAW");
    FAIL() << "read succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "POD " + path.string() + ": short read of ART\\BIG.RAW");
  }
  std::filesystem::remove(path);
  // The inner handler checks the message and rethrows, so EXPECT_THROW still sees the
  // runtime_error type.
  EXPECT_THROW(
      try { pod.read("ART\\BIG.RAW"); } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "POD " + path.string() + ": cannot be opened for reading");
        throw;
      },
      std::runtime_error);
}

// The first line is the count. Each later line gives its first whitespace-separated word, cut to
// 79 characters, and lines beyond the count are ignored. A count larger than the lines present
// just yields fewer words. A count of 0 or less gives an empty list with no message. Missing or
// non-numeric text gives an empty list and "pod.ini: count unreadable".
TEST(PodList, CountAndWordRules) {
  const std::string longWord(100, 'w');
  const struct {
    std::string text;
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {fytest::podIni(2, {"system\\a.pod"}), {"system\\a.pod"}, ""},
      {"0\n", {}, ""},
      {"-3\nx.pod\n", {}, ""},
      {"", {}, "pod.ini: count unreadable"},
      {"many\nx.pod\n", {}, "pod.ini: count unreadable"},
      {"2\r\na.pod\r\n  b.pod c.pod\r\n", {"a.pod", "b.pod"}, ""},
      {fytest::podIni(1, {longWord}), {std::string(79, 'w')}, ""},
      {fytest::podIni(1, {std::string(79, 'v')}), {std::string(79, 'v')}, ""},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(fy::parsePodList(c.text, &message), c.words) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
  }
}

// With no POD.INI the four default archives are returned. A POD.INI in upper case is found and
// replaces them. An empty one gives an empty list, not the defaults, and sets the message.
TEST(PodList, ReadsPodIniInAnyCaseOrFallsBackToTheDefaultList) {
  TempTree tree;
  std::string message;
  const std::vector<std::filesystem::path> defaults = {"system\\startup.pod", "system\\truck.pod",
                                                       "system\\game.pod", "system\\ui.pod"};
  EXPECT_EQ(fy::readPodList(tree.root(), &message), defaults);
  EXPECT_EQ(message, "");
  tree.write("POD.INI", fytest::podIni(1, {"system\\game.pod"}));
  EXPECT_EQ(fy::readPodList(tree.root(), &message),
            std::vector<std::filesystem::path>{"system\\game.pod"});
  tree.write("POD.INI", "");
  EXPECT_TRUE(fy::readPodList(tree.root(), &message).empty());
  EXPECT_EQ(message, "pod.ini: count unreadable");
}

}  // namespace
