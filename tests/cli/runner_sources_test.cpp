// The batch's sources and the folders it writes into: which inputs are
// sources, what the lines say of those that are not, and how often the
// batch lists a folder.

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "cli/entry.h"
#include "cli/runner.h"
#include "core/image_files.h"
#include "game/export_naming.h"
#include "game/folder_index.h"
#include "tests/core/gl_test_context.h"
#include "tests/game/game_fixtures.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Every listing of a folder in this program, whatever code makes it: the
// standard library lists a folder through fdopendir.
std::mutex listedMutex;
std::map<fs::path, int> listedFolders;

int timesListed(const fs::path& folder) {
  const std::lock_guard<std::mutex> lock(listedMutex);
  const auto found = listedFolders.find(fs::canonical(folder));
  return found == listedFolders.end() ? 0 : found->second;
}

}  // namespace

extern "C" DIR* fdopendir(int fd) {
  static const auto next = reinterpret_cast<DIR* (*)(int)>(dlsym(RTLD_NEXT, "fdopendir"));
  std::error_code ec;
  const fs::path folder = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (!ec) {
    const std::lock_guard<std::mutex> lock(listedMutex);
    ++listedFolders[folder];
  }
  return next(fd);
}

namespace {

// A batch over a temporary tree, its folders listed through a counted
// index.
class BatchSources : public ::testing::Test {
 protected:
  fs::path texture(const std::string& relative, uint8_t shade = 0) {
    fw::Image image(32, 32, 3);
    for (size_t i = 0; i < image.pixels.size(); ++i)
      image.pixels[i] = static_cast<uint8_t>(i * 7 + shade);
    const fs::path file = tree_.root() / relative;
    fs::create_directories(file.parent_path());
    fw::savePng(file, image);
    return file;
  }

  fwrun::Options freeStyleInto(const std::string& out, const std::vector<std::string>& inputs) {
    fwrun::Options options;
    for (const std::string& input : inputs) options.inputs.push_back(tree_.root() / input);
    options.out = tree_.root() / out;
    options.hexrally = false;
    return options;
  }

  fwrun::RunSummary run(const fwrun::Options& options) {
    listings_.clear();
    fy::FolderIndex index([this](const fs::path& folder, std::vector<std::string>& names) {
      ++listings_[fs::canonical(folder)];
      const std::error_code error = fy::listEntryNames(folder, names);
      if (afterListing_) afterListing_();
      return error;
    });
    fwrun::ContextFactory factory = []() -> fw::GLContext& { return fwtest::glContext(); };
    std::istringstream in;
    std::ostringstream out;
    return fwrun::runBatch(options, factory, in, out, fwrun::RunFlags{}, index);
  }

  std::string at(const std::string& relative) const { return (tree_.root() / relative).string(); }

  static bool has(const fwrun::RunSummary& summary, const std::string& line) {
    return std::find(summary.messages.begin(), summary.messages.end(), line) !=
           summary.messages.end();
  }

  static std::string text(const fwrun::RunSummary& summary) {
    std::string all;
    for (const std::string& line : summary.messages) all += line + "\n";
    return all;
  }

  fytest::TempTree tree_;
  std::map<fs::path, int> listings_;
  std::function<void()> afterListing_;
};

// The input checks, the planner and the writer of a batch of many inputs
// all answer from one listing of each folder the batch writes into, and
// nothing lists such a folder around the index.
TEST_F(BatchSources, EachFolderIsListedOncePerBatch) {
  for (int i = 0; i < 12; ++i) texture("tex/t" + std::to_string(i) + ".png", i);
  for (int i = 0; i < 40; ++i) tree_.write("out/unrelated" + std::to_string(i) + ".dat", "x");
  tree_.write("out/T0_N.PNG", "old");
  const fs::path out = fs::canonical(tree_.root() / "out");
  const fs::path extras = fs::canonical(tree_.makeFolder("extras"));
  const fs::path tex = fs::canonical(tree_.root() / "tex");
  texture("ao/t1_ao.png");
  texture("ao/t2_ao.png");
  const fs::path ao = fs::canonical(tree_.root() / "ao");
  for (const bool overwrite : {false, true}) {
    fwrun::Options options = freeStyleInto("out", {"tex"});
    options.hexrally = true;
    options.maps = {kExportNormal, kExportAo, kExportSpecular};
    options.extras = extras;
    options.overwrite = overwrite;
    options.aoDir = ao;
    const int outBefore = timesListed(out);
    const int extrasBefore = timesListed(extras);
    const int texBefore = timesListed(tex);
    const int aoBefore = timesListed(ao);
    const fwrun::RunSummary summary = run(options);
    const std::string what = (overwrite ? "overwriting\n" : "\n") + text(summary);
    EXPECT_EQ(summary.written, overwrite ? 36 : 35) << what;
    EXPECT_TRUE(has(summary, overwrite ? "wrote " + at("out/T0_N.PNG")
                                       : "skipped (exists; use --overwrite) " + at("out/t0_N.png")))
        << what;
    EXPECT_EQ(listings_, (std::map<fs::path, int>{{out, 1}, {extras, 1}, {ao, 1}})) << what;
    EXPECT_EQ(timesListed(out) - outBefore, 1) << what;
    EXPECT_EQ(timesListed(extras) - extrasBefore, 1) << what;
    // The inputs' own folder too: its listing gives the inputs and the notes.
    EXPECT_EQ(timesListed(tex) - texBefore, 1) << what;
    // And the baked AO folder, searched for every input.
    EXPECT_EQ(timesListed(ao) - aoBefore, 1) << what;
  }
}

// Another program that takes a planned name after the batch listed the
// folder keeps its file: the batch skips it as any existing file.
TEST_F(BatchSources, AFileThatAppearsAfterTheListingIsKept) {
  texture("tex/a.png");
  texture("tex/b.png");
  tree_.makeFolder("out");
  const fs::path theirs = tree_.root() / "out" / "b_normal.png";
  afterListing_ = [&] { tree_.write("out/b_normal.png", "theirs"); };
  const fwrun::RunSummary summary = run(freeStyleInto("out", {"tex"}));
  EXPECT_TRUE(has(summary, "skipped (exists; use --overwrite) " + theirs.string()))
      << text(summary);
  EXPECT_EQ(summary.written, 1);
  EXPECT_EQ(fytest::readText(theirs), "theirs");
}

// A file named twice under one name, by one path or by two, is one source:
// never a map of itself, and no line of its own. Overwriting never writes it
// over itself; without overwriting it is skipped as an existing file.
TEST_F(BatchSources, AFileGivenTwiceIsOneSource) {
  const fs::path rock = texture("tex/rock.png");
  fs::create_directories(tree_.root() / "copy");
  fs::create_hard_link(rock, tree_.root() / "copy" / "rock.png");
  fs::create_directories(tree_.root() / "link");
  fs::create_symlink("../tex/rock.png", tree_.root() / "link" / "ROCK.png");
  const std::string conflict = "FAILED " + at("tex/rock.png") +
                               ": conflict: " + at("tex/rock.png") +
                               " is a source image of this batch and is never written over";
  const struct {
    const char* what;
    std::vector<std::string> inputs;
    bool overwrite;
    Lines lines;
    int exitCode;
  } cases[] = {
      {"one path twice", {"tex/rock.png", "tex/rock.png"}, true, {conflict}, 1},
      {"two spellings", {"tex/rock.png", "tex/../tex/rock.png"}, true, {conflict}, 1},
      {"a hard link", {"tex/rock.png", "copy/rock.png"}, true, {conflict}, 1},
      {"a link in another case", {"tex/rock.png", "link/ROCK.png"}, true, {conflict}, 1},
      {"a folder and a file in it", {"tex", "tex/rock.png"}, true, {conflict}, 1},
      {"not overwriting",
       {"tex/rock.png", "tex/rock.png"},
       false,
       {"skipped (exists; use --overwrite) " + at("tex/rock.png")},
       0},
  };
  const std::vector<uint8_t> before = fw::readFileBytes(rock);
  for (const auto& c : cases) {
    fwrun::Options options = freeStyleInto("tex", c.inputs);
    options.names.normal = "{stem}";
    options.overwrite = c.overwrite;
    const fwrun::RunSummary summary = run(options);
    Lines lines;
    for (const std::string& line : summary.messages)
      if (line.rfind("warning: ", 0) != 0 && line.rfind("done: ", 0) != 0) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.what << "\n" << text(summary);
    EXPECT_EQ(fwrun::exitCode(summary), c.exitCode) << c.what;
    EXPECT_EQ(fw::readFileBytes(rock), before) << c.what;
  }

  // A path to no file, given again by the same or another spelling, fails
  // once.
  fwrun::Options gone = freeStyleInto("out", {"tex/gone.png", "tex/../tex/gone.png"});
  gone.inputs.push_back(fs::relative(gone.inputs[0]));
  const fwrun::RunSummary missing = run(gone);
  EXPECT_EQ(missing.failed, 1) << text(missing);
  EXPECT_EQ(missing.messages.size(), 2u) << text(missing);
}

// A file under another name (a hard link, a symbolic link) is another
// texture to the game, with maps of its own.
TEST_F(BatchSources, AFileUnderAnotherNameIsASecondTexture) {
  const fs::path rock = texture("tex/rock.png");
  fs::create_hard_link(rock, tree_.root() / "tex" / "stone.png");
  fs::create_symlink("rock.png", tree_.root() / "tex" / "pebble.png");
  const fwrun::RunSummary summary = run(freeStyleInto("out", {"tex"}));
  EXPECT_EQ(summary.messages,
            (Lines{"wrote " + at("out/pebble_normal.png"), "wrote " + at("out/rock_normal.png"),
                   "wrote " + at("out/stone_normal.png"), "done: 3 written, 0 skipped, 0 failed"}));
}

// Maps of maps left on disk by earlier runs stay out of the batch, each
// with a line that says what it is the map of, back to the file the batch
// exports.
TEST_F(BatchSources, MapsOfMapsSayWhatTheyAreMadeOf) {
  for (const char* name : {"brick.png", "brick_normal.png", "brick_normal_normal.png",
                           "brick_normal_normal_normal.png"})
    texture(std::string("tex/") + name);
  fwrun::Options options = freeStyleInto("tex", {"tex"});
  options.dryRun = true;
  const fwrun::RunSummary summary = run(options);
  Lines leftOut;
  for (const std::string& line : summary.messages)
    if (line.rfind("not a source: ", 0) == 0) leftOut.push_back(line);
  EXPECT_EQ(leftOut,
            (Lines{"not a source: brick_normal.png is the normal map this batch writes for "
                   "brick.png",
                   "not a source: brick_normal_normal.png is the normal map of "
                   "brick_normal.png, itself the normal map this batch writes for brick.png",
                   "not a source: brick_normal_normal_normal.png is the normal map of "
                   "brick_normal_normal.png, itself the normal map of brick_normal.png, itself "
                   "the normal map this batch writes for brick.png"}))
      << text(summary);
  EXPECT_EQ(summary.messages.back(), "dry run: nothing written; 0 written, 0 skipped, 0 failed");
}

// With the baked-AO folder the output folder, an AO that the batch writes
// under a later input's baked-AO name (rock_moss_ao.png for rock_moss.png)
// is that input's baked AO: the folder's listing, made before the batch
// wrote anything, holds the maps placed since.
TEST_F(BatchSources, AnAoWrittenEarlierIsALaterInputsBakedAo) {
  texture("tex/rock.png");
  texture("tex/rock_moss.png", 90);
  const fs::path out = tree_.makeFolder("out");
  fwrun::Options options = freeStyleInto("out", {"tex"});
  options.aoDir = out;
  options.names.ao = "{stem}_moss_ao";
  const fwrun::RunSummary summary = run(options);
  EXPECT_EQ(summary.written, 4) << text(summary);
  EXPECT_TRUE(has(summary, "note: rock.png: no baked AO for it in " + out.string() +
                               "; the generated AO is used"))
      << text(summary);
  EXPECT_FALSE(has(summary, "note: rock_moss.png: no baked AO for it in " + out.string() +
                                "; the generated AO is used"))
      << text(summary);
  EXPECT_TRUE(fw::loadImage(out / "rock_moss_moss_ao.png").pixels ==
              fw::loadImage(out / "rock_moss_ao.png").pixels)
      << "rock_moss.png's AO is rock.png's";
}

}  // namespace
