#include "cli/inputs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class InputRules : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("brindlemoor-inputs-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path touch(const fs::path& relative) {
    const fs::path file = root_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    return file;
  }

  std::vector<fs::path> collect(std::vector<fs::path> inputs, bool recursive = false) {
    fwrun::Options options;
    options.inputs = std::move(inputs);
    options.recursive = recursive;
    return fwrun::collectInputs(options);
  }

  fs::path root_;
};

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

TEST_F(InputRules, RecursiveListingComparesFullPaths) {
  touch("tex/z.png");
  touch("tex/sub/a.png");
  EXPECT_EQ(collect({root_ / "tex"}, true),
            (std::vector<fs::path>{root_ / "tex/sub/a.png", root_ / "tex/z.png"}));
}

TEST_F(InputRules, FilesNamedOnTheCommandLineAreKeptAsGiven) {
  touch("tex/rock_N.png");
  const std::vector<fs::path> inputs = {root_ / "tex/rock_N.png", "missing.bmp",
                                        root_ / "tex/rock_N.png"};
  EXPECT_EQ(collect(inputs), inputs);
}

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

TEST(InputNames, StemGroupKeys) {
  EXPECT_EQ(fwrun::stemGroupKey("/Tex/./Rock.png"), fwrun::stemGroupKey("/tex/ROCK.tga"));
  EXPECT_NE(fwrun::stemGroupKey("a/rock.png"), fwrun::stemGroupKey("b/rock.png"));
  EXPECT_NE(fwrun::stemGroupKey("a/rock.old.png"), fwrun::stemGroupKey("a/rock.png"));
  EXPECT_EQ(fwrun::stemGroupKey("a/rock.png"), "a|rock");
}

TEST_F(InputRules, BakedAoPrefersTheAoName) {
  touch("ao/rock.png");
  touch("ao/ROCK_AO.tga");
  touch("ao/other_ao.png");
  EXPECT_EQ(fwrun::findBakedAo(root_ / "ao", "Rock"), root_ / "ao/ROCK_AO.tga");
  touch("plain/rock.jpg");
  EXPECT_EQ(fwrun::findBakedAo(root_ / "plain", "rock"), root_ / "plain/rock.jpg");
  touch("raw/rock.raw");
  EXPECT_EQ(fwrun::findBakedAo(root_ / "raw", "rock"), std::nullopt);
  EXPECT_EQ(fwrun::findBakedAo(root_ / "missing", "rock"), std::nullopt);
}

TEST_F(InputRules, SameFolder) {
  EXPECT_TRUE(fwrun::sameFolder("C:\\Game\\Art\\", "c:/game/art"));
  EXPECT_EQ(fwrun::normalFolderKey("C:\\Game\\Art\\"), "c:/game/art");
  fs::create_directories(root_ / "game" / "Art");
  EXPECT_TRUE(fwrun::sameFolder(root_ / "game/Art", root_ / "game/./Art/"));
  EXPECT_FALSE(fwrun::sameFolder(root_ / "game/Art", root_ / "game"));
}

}  // namespace
