/*
 * Checks how the command line's inputs become a list of textures. A fixture builds a throwaway
 * folder tree for each test, and collectInputs runs on it through a helper that sets only inputs
 * and recursive in fwrun::Options. The tests cover several things: folder listing order and
 * filtering, and which entries are left out and for what reason. They also cover the notes that
 * report left-out entries, the helpers that judge names, extensions and load priority, baked AO
 * lookup with or without a FolderIndex, and folder comparison. Each fixture test starts from an
 * empty root and removes it afterwards, so no test sees another's files.
 */
#include "cli/inputs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder under the system temp directory, named by the process id so that
// two test processes running at once don't share a tree.
class InputRules : public ::testing::Test {
 protected:
  // Calling remove_all before creating the folder clears anything left by an earlier run that had
  // the same process id, so every test starts empty.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("brindlemoor-inputs-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Creates a one-byte file at root_/relative, making its parent folders first, and returns the
  // full path so the expected lists can be built from it.
  fs::path touch(const fs::path& relative) {
    const fs::path file = root_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    return file;
  }

  // Fills only inputs and recursive, passes nullptr as the second argument, and hands leftOut
  // through so that a test can read what was skipped.
  std::vector<fs::path> collect(std::vector<fs::path> inputs, bool recursive = false,
                                std::vector<fwrun::LeftOutEntries>* leftOut = nullptr) {
    fwrun::Options options;
    options.inputs = std::move(inputs);
    options.recursive = recursive;
    return fwrun::collectInputs(options, nullptr, leftOut);
  }

  fs::path root_;
};

// Without recursive, only files directly in tex come back, ordered without regard to case (a, b,
// C). The .txt file, the _N and _AO names in any case, the file inside sub, and the folder named
// folder.png are all dropped.
TEST_F(InputRules, FolderListingIsSortedWithoutCaseAndSkipsOtherFiles) {
  touch("tex/b.PNG");
  touch("tex/a.tga");
  touch("tex/C.jpg");
  touch("tex/notes.txt");
  touch("tex/rock_N.png");
  touch("tex/rock_ao.tga");
  touch("tex/ROCK_AO.jpg");
  touch("tex/sub/deep.png");
  fs::create_directories(root_ / "tex" / "folder.png");
  EXPECT_EQ(collect({root_ / "tex"}),
            (std::vector<fs::path>{root_ / "tex/a.tga", root_ / "tex/b.PNG", root_ / "tex/C.jpg"}));
}

// With recursive, whole paths are compared, so tex/sub/a.png sorts before tex/z.png because sub
// comes before z.png.
TEST_F(InputRules, RecursiveListingComparesFullPaths) {
  touch("tex/z.png");
  touch("tex/sub/a.png");
  EXPECT_EQ(collect({root_ / "tex"}, true),
            (std::vector<fs::path>{root_ / "tex/sub/a.png", root_ / "tex/z.png"}));
}

// Every entry with a texture's name that is not taken is told, by reason:
// maps this program writes, and entries that are not files. Folders are
// told whatever their names: a link to one is never followed, and without
// `recursive` a subfolder is not listed. Any other entry without a
// texture's name is no texture and is not told.
TEST_F(InputRules, EntriesLeftOutAreToldByReason) {
  // rock.png and sub/g.png are plain textures. The _n, _N, _ao and _AO names are generated maps
  // whatever the case of the extension. e.txt has no texture extension, so it is neither collected
  // nor told.
  for (const char* name : {"rock.png", "a_n.png", "B_N.tga", "c_ao.jpg", "d_AO.raw", "e.txt",
                           "sub/f_n.png", "sub/g.png"})
    touch(fs::path("tex") / name);
  // A folder with a texture's name. Without recursive it is told as a Subfolder beside sub. With
  // recursive it is walked like sub and, being empty, adds nothing.
  fs::create_directories(root_ / "tex" / "x.png");
  // mkfifo must succeed, because the fifo is the entry that is neither a file, a folder nor a
  // link.
  ASSERT_EQ(::mkfifo((root_ / "tex" / "fifo.tga").c_str(), 0600), 0);
  // A link to a device and a link to a missing target both count as not a file. The link to
  // rock.png reaches a regular file and is collected under its own name.
  fs::create_symlink("/dev/null", root_ / "tex" / "device.png");
  fs::create_symlink("gone.png", root_ / "tex" / "dangling.jpg");
  fs::create_symlink("rock.png", root_ / "tex" / "linked.png");
  fs::create_directory_symlink("sub", root_ / "tex" / "shortcut");
  using Reason = fwrun::LeftOutReason;
  const fs::path tex = root_ / "tex";
  // Each case lists the expected collected paths and, in order, the left-out groups: GeneratedMap,
  // NotAFile, FolderLink, Subfolder. Each group holds names relative to tex in case-insensitive
  // order. In the recursive case the Subfolder group is gone and sub/f_n.png joins the generated
  // maps, still under folder tex.
  const struct {
    bool recursive;
    std::vector<fs::path> collected;
    std::vector<fwrun::LeftOutEntries> leftOut;
  } cases[] = {
      {false,
       {tex / "linked.png", tex / "rock.png"},
       {{tex, Reason::GeneratedMap, {"a_n.png", "B_N.tga", "c_ao.jpg", "d_AO.raw"}},
        {tex, Reason::NotAFile, {"dangling.jpg", "device.png", "fifo.tga"}},
        {tex, Reason::FolderLink, {"shortcut"}},
        {tex, Reason::Subfolder, {"sub", "x.png"}}}},
      {true,
       {tex / "linked.png", tex / "rock.png", tex / "sub/g.png"},
       {{tex, Reason::GeneratedMap, {"a_n.png", "B_N.tga", "c_ao.jpg", "d_AO.raw", "sub/f_n.png"}},
        {tex, Reason::NotAFile, {"dangling.jpg", "device.png", "fifo.tga"}},
        {tex, Reason::FolderLink, {"shortcut"}}}},
  };
  for (const auto& c : cases) {
    std::vector<fwrun::LeftOutEntries> leftOut;
    // The recursive flag is streamed on failure so the two cases can be told apart.
    EXPECT_EQ(collect({tex}, c.recursive, &leftOut), c.collected) << c.recursive;
    // ASSERT stops the test here so the loop below never indexes past the shorter vector.
    ASSERT_EQ(leftOut.size(), c.leftOut.size()) << c.recursive;
    for (size_t i = 0; i < leftOut.size(); ++i) {
      EXPECT_EQ(leftOut[i].folder, c.leftOut[i].folder);
      EXPECT_EQ(leftOut[i].reason, c.leftOut[i].reason);
      EXPECT_EQ(leftOut[i].names, c.leftOut[i].names) << c.recursive;
    }
  }
}

// leftOutNote counts the names, picks singular or plural wording for each reason, and lists the
// names in the order given. When there are more than three, it lists three and then ', ...'. For
// example, four generated maps show a_n.png, b_n.png, c_ao.tga, .... The folder is printed as
// given, trailing slash included.
TEST(InputNames, LeftOutNotesNameTheFirstFew) {
  using Reason = fwrun::LeftOutReason;
  const struct {
    fwrun::LeftOutEntries entries;
    const char* note;
  } cases[] = {
      {{"tex", Reason::GeneratedMap, {"a_n.png", "b_n.png", "c_ao.tga", "d_n.png"}},
       "tex: 4 files left out as maps this program writes (names ending in _n or _ao): a_n.png, "
       "b_n.png, c_ao.tga, ..."},
      {{"tex", Reason::GeneratedMap, {"sub/a_n.png"}},
       "tex: 1 file left out as a map this program writes (name ending in _n or _ao): "
       "sub/a_n.png"},
      {{"a/tex/", Reason::NotAFile, {"x.png", "y.tga", "z.jpg"}},
       "a/tex/: 3 entries with a texture's name left out that are not files: x.png, y.tga, "
       "z.jpg"},
      {{"tex", Reason::NotAFile, {"x.png"}},
       "tex: 1 entry with a texture's name left out that is not a file: x.png"},
      {{"tex", Reason::FolderLink, {"up", "shared"}},
       "tex: 2 links to folders not followed: up, shared"},
      {{"tex", Reason::FolderLink, {"up"}}, "tex: 1 link to a folder not followed: up"},
      {{"tex", Reason::Subfolder, {"old", "new"}},
       "tex: 2 subfolders not listed (use --recursive to include them): old, new"},
      {{"tex", Reason::Subfolder, {"old"}},
       "tex: 1 subfolder not listed (use --recursive to include it): old"},
  };
  for (const auto& c : cases) EXPECT_EQ(fwrun::leftOutNote(c.entries), c.note);
}

// A recursive listing follows no link to a folder: one to a folder above
// would list the tree again and again, one to a folder elsewhere would take
// textures from outside the tree. Each is told.
TEST_F(InputRules, RecursiveListingFollowsNoLinkToAFolder) {
  // tree/sub/up points back at root_, above the tree, and elsewhere.png points to a folder outside
  // it. Neither is entered, so only sub/a.png is collected and outside/b.png never appears.
  touch("tree/sub/a.png");
  touch("outside/b.png");
  fs::create_directory_symlink(root_, root_ / "tree" / "sub" / "up");
  fs::create_directory_symlink(root_ / "outside", root_ / "tree" / "elsewhere.png");
  std::vector<fwrun::LeftOutEntries> leftOut;
  EXPECT_EQ(collect({root_ / "tree"}, true, &leftOut),
            std::vector<fs::path>{root_ / "tree/sub/a.png"});
  ASSERT_EQ(leftOut.size(), 1u);
  EXPECT_EQ(leftOut[0].reason, fwrun::LeftOutReason::FolderLink);
  // Both links fall into one FolderLink group, named relative to tree and sorted, though one sits
  // a level deeper.
  EXPECT_EQ(leftOut[0].names, (std::vector<fs::path>{"elsewhere.png", "sub/up"}));
}

// A file named on the command line skips every folder rule: the _N name, the missing path and the
// duplicate are all kept, in the given order.
TEST_F(InputRules, FilesNamedOnTheCommandLineAreKeptAsGiven) {
  touch("tex/rock_N.png");
  const std::vector<fs::path> inputs = {root_ / "tex/rock_N.png", "missing.bmp",
                                        root_ / "tex/rock_N.png"};
  EXPECT_EQ(collect(inputs), inputs);
}

// Extensions match in any case, and .bmp is not a texture extension. '.png' has no extension
// because std::filesystem reads a leading dot as part of the stem. Generated map stems end in _n
// or _ao in any case, not in a longer word. Load priority ranks png 0, tga 1, raw 2 and jpeg 3.
TEST(InputNames, ExtensionsStemsAndPriorities) {
  EXPECT_TRUE(fwrun::hasTextureExtension("a.JPEG"));
  EXPECT_TRUE(fwrun::hasTextureExtension("a.Raw"));
  EXPECT_FALSE(fwrun::hasTextureExtension("a.bmp"));
  EXPECT_FALSE(fwrun::hasTextureExtension(".png"));
  EXPECT_TRUE(fwrun::isGeneratedMapStem("rock_n.TGA"));
  EXPECT_TRUE(fwrun::isGeneratedMapStem("ROCK_AO.png"));
  EXPECT_FALSE(fwrun::isGeneratedMapStem("rock_normal.png"));
  EXPECT_EQ(fwrun::gameLoadPriority("a.PNG"), 0);
  EXPECT_EQ(fwrun::gameLoadPriority("a.tga"), 1);
  EXPECT_EQ(fwrun::gameLoadPriority("a.raw"), 2);
  EXPECT_EQ(fwrun::gameLoadPriority("a.jpeg"), 3);
}

// inputName returns the last path part, but a path ending in a separator keeps its last folder
// name with every trailing slash, and '../' and '/' come back whole.
TEST(InputNames, ReportedNames) {
  const struct {
    const char* input;
    const char* name;
  } cases[] = {
      {"a/rock.png", "rock.png"}, {"rock.png", "rock.png"}, {"nodir/", "nodir/"},
      {"a/nodir//", "nodir//"},   {"../", "../"},           {"/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(fwrun::inputName(c.input), c.name) << c.input;
}

// stemGroupKey joins the folder and the stem with '|', ignoring case and '.' parts, so one stem
// with different extensions in one folder groups together. Only the last extension is removed, so
// rock.old stays apart from rock.
TEST(InputNames, StemGroupKeys) {
  EXPECT_EQ(fwrun::stemGroupKey("/Tex/./Rock.png"), fwrun::stemGroupKey("/tex/ROCK.tga"));
  EXPECT_NE(fwrun::stemGroupKey("a/rock.png"), fwrun::stemGroupKey("b/rock.png"));
  EXPECT_NE(fwrun::stemGroupKey("a/rock.old.png"), fwrun::stemGroupKey("a/rock.png"));
  EXPECT_EQ(fwrun::stemGroupKey("a/rock.png"), "a|rock");
}

// findBakedAo looks in a folder for the stem, ignoring case, and prefers the _AO name: in ao it
// returns ROCK_AO.tga although rock.png is there too. A folder named folder_ao.png is not taken.
// plain/rock.jpg is found under the plain name. A .raw file is not taken, and a missing folder
// gives nullopt.
TEST_F(InputRules, BakedAoPrefersTheAoName) {
  touch("ao/rock.png");
  touch("ao/ROCK_AO.tga");
  touch("ao/other_ao.png");
  touch("ao/folder_ao.png/inside");
  touch("plain/rock.jpg");
  touch("raw/rock.raw");
  fy::FolderIndex index;
  // Listed by the search itself, or once by a batch's index.
  for (fy::FolderIndex* listing : {static_cast<fy::FolderIndex*>(nullptr), &index}) {
    const std::string what = listing ? "index" : "own listing";
    EXPECT_EQ(fwrun::findBakedAo(root_ / "ao", "Rock", listing), root_ / "ao/ROCK_AO.tga") << what;
    EXPECT_EQ(fwrun::findBakedAo(root_ / "ao", "folder", listing), std::nullopt) << what;
    EXPECT_EQ(fwrun::findBakedAo(root_ / "plain", "rock", listing), root_ / "plain/rock.jpg")
        << what;
    EXPECT_EQ(fwrun::findBakedAo(root_ / "raw", "rock", listing), std::nullopt) << what;
    EXPECT_EQ(fwrun::findBakedAo(root_ / "missing", "rock", listing), std::nullopt) << what;
  }
}

// sameFolder compares normalized keys, in which backslashes become slashes, case is folded, and
// trailing separators and '.' parts drop. So a Windows path matches its lowercase forward-slash
// form, while a parent does not match its child.
TEST_F(InputRules, SameFolder) {
  EXPECT_TRUE(fwrun::sameFolder("C:\\Game\\Art\\", "c:/game/art"));
  EXPECT_EQ(fwrun::normalFolderKey("C:\\Game\\Art\\"), "c:/game/art");
  fs::create_directories(root_ / "game" / "Art");
  EXPECT_TRUE(fwrun::sameFolder(root_ / "game/Art", root_ / "game/./Art/"));
  EXPECT_FALSE(fwrun::sameFolder(root_ / "game/Art", root_ / "game"));
}

}  // namespace
