/*
 * Exercises planExport, which turns an ExportRequest and an optional GameData into an ExportPlan:
 * the files to write, each with its own issues, plus issues for the whole plan and for maps left
 * out. Tests build real folders with TempTree, some holding a game folder whose pod.ini lists one
 * POD. They compare issue codes, messages and targets in the order they are raised. The game style
 * adds size, name-length and POD-clash checks, while the free style names maps through patterns.
 * plannedPaths is checked to give the same kinds and paths as the plan.
 */
#include "game/export_plan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/game/game_fixtures.h"
#include "tests/unprivileged.h"

// Readable failure output for issue comparisons.
void PrintTo(const ExportIssue& issue, std::ostream* out) {
  *out << static_cast<int>(issue.code) << " \"" << issue.message << "\"";
  // The target is printed only when set, so issues raised without a file stay short.
  if (!issue.target.empty()) *out << " target " << issue.target;
}

namespace {

namespace fs = std::filesystem;
using Code = ExportIssueCode;
using fytest::bytesOf;
using fytest::makePod;
using fytest::TempTree;

std::vector<Code> codesOf(const std::vector<ExportIssue>& issues) {
  std::vector<Code> codes;
  // Codes keep the order of the issues, so comparing these lists also checks the order in which
  // issues are raised.
  for (const ExportIssue& issue : issues) codes.push_back(issue.code);
  return codes;
}

std::vector<std::string> messagesOf(const std::vector<ExportIssue>& issues) {
  std::vector<std::string> messages;
  for (const ExportIssue& issue : issues) messages.push_back(issue.message);
  return messages;
}

// A game-style request for rock.png into a folder of the tree.
ExportRequest rockRequest(const fs::path& folder) {
  // 256 × 256 is a square power of two within 64 and 2048, so no size issue arises. Style and map
  // switches keep their defaults, which the tests below show as game style with only the normal
  // map on.
  ExportRequest request;
  request.stem = "rock.png";
  request.width = request.height = 256;
  request.folder = folder;
  return request;
}

TEST(ExportPlan, SourceSizeWarningsUnderTheGameStyle) {
  struct Case {
    int width, height;
    std::vector<std::string> messages;
  };
  // Each size check adds its own message. 100x50 fails squareness, power of two and the 64
  // minimum; 64x2048 fails only squareness, since both sides are powers of two within 64 and 2048.
  // A zero side means an unknown size, and then no size check runs.
  const Case cases[] = {
      {100,
       50,
       {"The source is 100x50, not square; Hexrally textures are square.",
        "The source is 100x50; Hexrally textures should be a power of two.",
        "The source is 100x50, under the 64 pixel minimum."}},
      {4096, 4096, {"The source is 4096x4096, over the 2048 pixel limit."}},
      {32, 32, {"The source is 32x32, under the 64 pixel minimum."}},
      {64, 2048, {"The source is 64x2048, not square; Hexrally textures are square."}},
      {256, 256, {}},
      {0, 0, {}},
      {0, 100, {}},
  };
  fy::GameData noGame;
  for (const Case& c : cases) {
    ExportRequest request;
    request.stem = "rock.png";
    request.width = c.width;
    request.height = c.height;
    // With the normal map off no file is planned, so only plan-level issues remain.
    request.normal = false;
    std::vector<std::string> expected = c.messages;
    // A GameData built without a folder counts as no game loaded, so every case ends with this
    // message.
    expected.push_back(
        "No game folder is loaded, so a clash with a texture inside a POD cannot be checked.");
    EXPECT_EQ(messagesOf(planExport(request, &noGame).issues), expected)
        << c.width << "x" << c.height;
  }
  ExportRequest request;
  request.width = 100;
  request.height = 50;
  request.hexrallyStyle = false;
  request.folder = "/nowhere";
  // In the free style neither the size checks nor the game-data message apply, so 100x50 with a
  // null game gives nothing.
  EXPECT_TRUE(planExport(request, nullptr).issues.empty());
  // The size codes are raised in their table order.
  request.hexrallyStyle = true;
  // A limit of 64 puts the 100 side over the limit while 50 stays under the minimum, so all four
  // size codes appear together.
  request.sizeLimit = 64;
  EXPECT_EQ(codesOf(planExport(request, nullptr).issues),
            (std::vector<Code>{Code::NotSquare, Code::NotPowerOfTwo, Code::UnderMinimum,
                               Code::OverLimit, Code::NoGameData}));
}

TEST(ExportPlan, BakedAoSizeIsCheckedInEitherStyleWhenAoIsOn) {
  ExportRequest request;
  request.stem = "rock";
  request.width = request.height = 1024;
  request.hexrallyStyle = false;
  request.folder = "/nowhere";
  request.bakedAoSize = ExportSize{512, 512};
  // With AO off, the baked size is not compared even though it differs.
  EXPECT_TRUE(planExport(request, nullptr).issues.empty());
  request.ao = true;
  const std::vector<ExportIssue> expected{
      {Code::BakedAoSize, "The baked AO is 512x512 but the source is 1024x1024."}};
  EXPECT_EQ(planExport(request, nullptr).issues, expected);
  request.bakedAoSize = ExportSize{1024, 1024};
  EXPECT_TRUE(planExport(request, nullptr).issues.empty());
}

TEST(ExportPlan, MapsWithoutAUsableFolderAreLeftOut) {
  TempTree tree;
  const fs::path art = tree.makeFolder("Game/Art");
  ExportRequest request = rockRequest(tree.root() / "out");
  request.specular = request.displacement = true;
  request.clashFolders = {art};
  // The game style sends specular and displacement maps only to an extras folder; with none set,
  // only rock_N.png is planned and each extra is reported.
  ExportPlan plan = planExport(request, nullptr);
  ASSERT_EQ(plan.files.size(), 1u);
  EXPECT_EQ(plan.files[0].path, tree.root() / "out" / "rock_N.png");
  EXPECT_EQ(messagesOf(plan.issues),
            (std::vector<std::string>{
                "No game folder is loaded, so a clash with a texture inside a POD cannot be "
                "checked.",
                "No extras folder is chosen, so the specular map (rock_S.png) is not exported.",
                "No extras folder is chosen, so the displacement map (rock_D.png) is not "
                "exported."}));

  const std::string clash =
      "The extras folder is the game's Art folder, the Work folder's Art or the normal map "
      "folder, so the specular map (rock_S.png) is not exported; choose another extras folder.";
  // The same folder as the normal maps, written in another letter case.
  request.displacement = false;
  // The last issue is the specular map's clash; the capitals and the trailing slash still match
  // the output folder.
  request.extrasFolder = tree.root() / "OUT/";
  EXPECT_EQ(planExport(request, nullptr).issues.back().message, clash);
  // One of the clash folders (an existing one, written in another way).
  request.extrasFolder = tree.root() / "Game" / "." / "Art";
  EXPECT_EQ(planExport(request, nullptr).issues.back().message, clash);

  request.extrasFolder = tree.root() / "extras";
  plan = planExport(request, nullptr);
  // A separate extras folder takes the specular map as the second file, named in the game style.
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_EQ(plan.files[1].kind, kExportSpecular);
  EXPECT_EQ(plan.files[1].path, tree.root() / "extras" / "rock_S.png");

  request.folder.clear();
  plan = planExport(request, nullptr);
  // With no output folder the normal map is dropped, while the specular map still goes to the
  // extras folder, which leaves one file.
  ASSERT_EQ(plan.files.size(), 1u);
  EXPECT_EQ(plan.issues.back().message,
            "No folder is chosen, so the normal map (rock_N.png) is not exported.");
}

TEST(ExportPlan, NameLengthUnderTheGameStyle) {
  ExportRequest request = rockRequest("/nowhere");
  request.ao = true;
  // The stem loses .png, so 21 letters plus _N.png make 27 characters and plus _AO.png 28, both
  // over 23.
  request.stem = std::string(21, 'a') + ".png";
  ExportPlan plan = planExport(request, nullptr);
  ASSERT_EQ(plan.files.size(), 2u);
  const std::vector<ExportIssue> tooLong{
      {Code::NameTooLong, std::string(21, 'a') +
                              "_N.png is 27 characters; Hexrally names are limited to 23 "
                              "including the extension."}};
  EXPECT_EQ(plan.files[0].issues, tooLong);
  EXPECT_EQ(codesOf(plan.files[1].issues), std::vector<Code>{Code::NameTooLong});
  EXPECT_NE(plan.files[1].issues[0].message.find(" is 28 characters"), std::string::npos);

  // 17 letters give exactly 23 characters with _N.png, which passes, and 24 with _AO.png, which
  // does not.
  request.stem = std::string(17, 'a');
  plan = planExport(request, nullptr);
  EXPECT_TRUE(plan.files[0].issues.empty());
  EXPECT_EQ(codesOf(plan.files[1].issues), std::vector<Code>{Code::NameTooLong});

  request.hexrallyStyle = false;
  // The free style has no length limit, so even 40 letters pass.
  request.stem = std::string(40, 'a');
  plan = planExport(request, nullptr);
  EXPECT_TRUE(plan.files[0].issues.empty());
}

// A game folder with one archive and a few loose Art files.
struct GameTree {
  TempTree tree;
  fs::path game = tree.makeFolder("Game");
  fs::path out = tree.makeFolder("out");

  GameTree() {
    // pod.ini lists one archive, and its ART entries are the copies the clash checks look up.
    tree.write("Game/pod.ini", fytest::podIni(1, {"system\\art.pod"}));
    tree.write("Game/System/art.pod", makePod({{"ART\\ROCK_N.PNG", bytesOf("p")},
                                               {"ART\\STONE_N.TGA", bytesOf("t")},
                                               {"ART\\DUNE_N.PNG", bytesOf("p")},
                                               {"ART\\ROCK_S.PNG", bytesOf("s")}}));
    // Loose files are written under both ART and Art, with names in mixed case.
    tree.write("Game/ART/Sand_N.png", "loose");
    tree.write("Game/Art/gravel_ao.TGA", "loose");
    tree.write("Game/Art/dune_n.png", "loose");
  }
};

TEST(ExportPlan, GameCopiesThatWinOverTheExportedFile) {
  GameTree t;
  fy::GameData game(t.game);
  ASSERT_TRUE(game.hasPods());
  struct Case {
    const char* stem;
    ExportFormat format;
    ExportMapKind kind;
    const char* message;  // empty: no issue
  };
  // A TGA export loses to any PNG of the same name, loose or in the POD, but an export in the same
  // format as a game copy loses only to a POD copy. So sand as PNG, gravel as TGA and stone as PNG
  // raise nothing. For dune, which has both, the message names the POD copy, and the specular map
  // is not flagged against ROCK_S.PNG.
  const Case cases[] = {
      {"sand", kExportTga, kExportNormal,
       "The engine tries PNG before TGA and loads the loose SAND_N.PNG instead of the exported "
       "sand_N.tga."},
      {"Rock", kExportTga, kExportNormal,
       "The engine tries PNG before TGA and loads ROCK_N.PNG inside system\\art.pod instead of "
       "the exported rock_N.tga."},
      {"dune", kExportTga, kExportNormal,
       "The engine tries PNG before TGA and loads DUNE_N.PNG inside system\\art.pod instead of "
       "the exported dune_N.tga."},
      {"stone", kExportTga, kExportNormal,
       "The game already has STONE_N.TGA inside system\\art.pod; the engine loads the POD copy "
       "before a loose file."},
      {"rock", kExportPng, kExportNormal,
       "The game already has ROCK_N.PNG inside system\\art.pod; the engine loads the POD copy "
       "before a loose file."},
      {"dune", kExportPng, kExportNormal,
       "The game already has DUNE_N.PNG inside system\\art.pod; the engine loads the POD copy "
       "before a loose file."},
      {"sand", kExportPng, kExportNormal, ""},
      {"gravel", kExportTga, kExportAo, ""},
      {"stone", kExportPng, kExportNormal, ""},
      {"rock", kExportPng, kExportSpecular, ""},
  };
  for (const Case& c : cases) {
    ExportRequest request = rockRequest(t.out);
    request.stem = c.stem;
    request.format = c.format;
    // Only the kind under test is switched on, so the plan has exactly one file.
    request.normal = c.kind == kExportNormal;
    request.ao = c.kind == kExportAo;
    request.specular = c.kind == kExportSpecular;
    request.extrasFolder = t.tree.root() / "extras";
    const ExportPlan plan = planExport(request, &game);
    // A loaded game and a 256x256 source leave no plan-level issue, so any clash lands on the
    // file.
    EXPECT_TRUE(plan.issues.empty()) << c.stem;
    ASSERT_EQ(plan.files.size(), 1u) << c.stem;
    std::vector<ExportIssue> expected;
    if (*c.message) expected.push_back({Code::GameCopyClash, c.message});
    EXPECT_EQ(plan.files[0].issues, expected) << c.stem << " " << c.format;
  }
}

TEST(ExportPlan, WithoutAGameFolderPodClashesAreNotChecked) {
  GameTree t;
  ExportRequest request = rockRequest(t.out);
  request.ao = true;
  const fy::GameData noGame;
  // A null pointer and a GameData without a folder are treated alike: one NoGameData issue and no
  // POD clash on any file.
  for (const fy::GameData* game : {static_cast<const fy::GameData*>(nullptr), &noGame}) {
    const ExportPlan plan = planExport(request, game);
    EXPECT_EQ(codesOf(plan.issues), std::vector<Code>{Code::NoGameData});
    for (const PlannedFile& file : plan.files) EXPECT_TRUE(file.issues.empty());
  }
}

TEST(ExportPlan, ExistingFilesAreFoundInAnyLetterCase) {
  GameTree t;
  t.tree.write("out/ROCK_N.PNG", "old");
  // ROCK_N.PNG matches rock_N.png in any case, but rock_AO.tga is a different name from
  // rock_AO.png and raises nothing.
  t.tree.write("out/rock_AO.tga", "other format");
  ExportRequest request = rockRequest(t.out);
  request.ao = true;
  const ExportPlan plan = planExport(request, nullptr);
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_EQ(plan.files[0].path, t.out / "rock_N.png");
  const std::vector<ExportIssue> exists{
      {Code::TargetExists, "rock_N.png already exists in " + t.out.string() + "."}};
  EXPECT_EQ(plan.files[0].issues, exists);
  EXPECT_TRUE(plan.files[1].issues.empty());
  // A folder that does not exist yet is no problem: callers create it.
  request.folder = t.tree.root() / "later";
  EXPECT_TRUE(planExport(request, nullptr).files[0].issues.empty());
  EXPECT_EQ(planExport(request, nullptr), planExport(request, nullptr));
}

// An empty file of the name is no map: its issue says so, found in any
// letter case. A link to an empty file is a file that exists like any other.
TEST(ExportPlan, AnEmptyFileOfTheNameIsToldApart) {
  GameTree t;
  t.tree.write("out/ROCK_N.PNG", "");
  fs::create_symlink(t.tree.write("empty.png", ""), t.out / "rock_AO.png");
  ExportRequest request = rockRequest(t.out);
  request.ao = true;
  const ExportPlan plan = planExport(request, nullptr);
  ASSERT_EQ(plan.files.size(), 2u);
  const std::string folder = t.out.string();
  EXPECT_EQ(plan.files[0].issues,
            (std::vector<ExportIssue>{
                {Code::TargetExists, "rock_N.png already exists in " + folder +
                                         " as an empty file (left by an interrupted write?)."}}));
  // targetEmpty carries the empty case apart from the message text.
  EXPECT_TRUE(plan.files[0].targetEmpty);
  EXPECT_EQ(plan.files[1].issues,
            (std::vector<ExportIssue>{
                {Code::TargetExists, "rock_AO.png already exists in " + folder + "."}}));
  EXPECT_FALSE(plan.files[1].targetEmpty);
}

TEST(ExportPlan, IssueOrderOnOneFile) {
  GameTree t;
  // rock plus 14 x is 18 characters, so with _N.png the name is 24, over the 23 limit.
  const std::string stem = "rock" + std::string(14, 'x');
  t.tree.write("out/" + stem + "_N.png", "old");
  // The POD is rewritten to hold only this map's upper-case name, so the clash comes from that
  // entry alone.
  t.tree.write("Game/System/art.pod", makePod({{fy::toUpper("ART\\" + stem + "_N.PNG"), {}}}));
  fy::GameData game(t.game);
  ExportRequest request = rockRequest(t.out);
  request.stem = stem;
  const ExportPlan plan = planExport(request, &game);
  ASSERT_EQ(plan.files.size(), 1u);
  // On one file the issues come in this order: name length, game copy, then existing target.
  EXPECT_EQ(codesOf(plan.files[0].issues),
            (std::vector<Code>{Code::NameTooLong, Code::GameCopyClash, Code::TargetExists}));
}

TEST(ExportPlan, FreeStylePatternsThatNameAFolderAreRefused) {
  TempTree tree;
  const fs::path out = tree.makeFolder("out");
  struct Case {
    const char* pattern;
    const char* message;
  };
  // Any "/", "\", ":" or ".." part refuses the map with NotExported and no file, and so does an
  // empty pattern.
  const Case cases[] = {
      {"../{stem}",
       "The specular map name pattern \"../{stem}\" gives ../Rock.png, which is not a plain file "
       "name, so the specular map is not exported; a pattern may not name a folder (\"/\", "
       "\"\\\", \":\" or a \"..\" part)."},
      {"sub/{stem}", nullptr},
      {"..\\..\\{stem}", nullptr},
      {"C:{stem}", nullptr},
      {"/tmp/{stem}", nullptr},
      {"",
       "The specular map name pattern \"\" gives an empty file name, so the specular map is "
       "not exported."},
  };
  for (const Case& c : cases) {
    ExportRequest request;
    request.hexrallyStyle = false;
    request.stem = "Rock.png";
    request.normal = false;
    request.specular = true;
    request.folder = out;
    request.patterns.specular = c.pattern;
    const ExportPlan plan = planExport(request, nullptr);
    EXPECT_TRUE(plan.files.empty()) << c.pattern;
    ASSERT_EQ(codesOf(plan.issues), std::vector<Code>{Code::NotExported}) << c.pattern;
    if (c.message) {
      EXPECT_EQ(plan.issues[0].message, c.message);
    }
    // Every message quotes the pattern as given.
    EXPECT_NE(plan.issues[0].message.find(std::string("\"") + c.pattern + "\""), std::string::npos);
  }
  // Dots inside a plain name are fine.
  ExportRequest request;
  request.hexrallyStyle = false;
  request.stem = "Rock.png";
  request.folder = out;
  // Dots inside a name are not a folder part, so the planned file is ..Rock..n.png.
  request.patterns.normal = "..{stem}..n";
  const ExportPlan plan = planExport(request, nullptr);
  ASSERT_EQ(plan.files.size(), 1u);
  EXPECT_EQ(plan.files[0].path, out / "..Rock..n.png");
}

// A source whose name holds a ':' gives no file name under a pattern that
// takes its stem: the message names the source and the character, and
// blames the pattern only when the pattern is at fault.
TEST(ExportPlan, SourceNamesThatNoFileNameCanHoldAreNamed) {
  TempTree tree;
  const fs::path out = tree.makeFolder("out");
  const struct {
    const char* stem;
    const char* pattern;
    const char* message;  // none: the file is planned
  } cases[] = {
      {"tex/a:b.png", "{stem}_normal",
       "The source name a:b.png holds ':', which a file name cannot hold, so the normal map is "
       "not exported."},
      {"a:b", "x{stem}",
       "The source name a:b holds ':', which a file name cannot hold, so the normal map is not "
       "exported."},
      {"a:b.png", "C:{stem}",
       "The normal map name pattern \"C:{stem}\" gives C:a:b.png, which is not a plain file "
       "name, so the normal map is not exported; a pattern may not name a folder (\"/\", "
       "\"\\\", \":\" or a \"..\" part)."},
      {"a:b.png", "plain", nullptr},
  };
  for (const auto& c : cases) {
    ExportRequest request;
    request.hexrallyStyle = false;
    request.stem = c.stem;
    request.folder = out;
    request.patterns.normal = c.pattern;
    const ExportPlan plan = planExport(request, nullptr);
    if (!c.message) {
      ASSERT_EQ(plan.files.size(), 1u) << c.pattern;
      // A pattern without {stem} never takes the ':' from the source, so the map is planned.
      EXPECT_EQ(plan.files[0].path, out / "plain.png");
      continue;
    }
    EXPECT_TRUE(plan.files.empty()) << c.pattern;
    ASSERT_EQ(codesOf(plan.issues), std::vector<Code>{Code::NotExported}) << c.pattern;
    EXPECT_EQ(plan.issues[0].message, c.message);
  }
}

// The targets known before a batch starts are the files the planner plans
// when nothing on disk stands in the way.
TEST(ExportPlan, PlannedPathsAreTheFilesOfThePlan) {
  TempTree tree;
  const fs::path out = tree.makeFolder("out");
  const struct {
    const char* what;
    bool gameStyle;
    const char* stem;
    const char* pattern;
    const char* extras;  // relative to the tree; empty: none
  } cases[] = {
      {"game style", true, "rock.png", "{stem}_normal", ""},
      {"game style, a ':' in the stem", true, "a:b.png", "{stem}_normal", "extras"},
      {"game style, extras in the output folder", true, "rock.png", "{stem}_normal", "out"},
      {"free style", false, "rock.png", "{stem}_normal", ""},
      {"free style, a ':' in the stem", false, "a:b.png", "{stem}_normal", ""},
      {"free style, a pattern naming a folder", false, "rock.png", "sub/{stem}", ""},
      {"free style, an empty name", false, "rock.png", "", ""},
      {"free style, two maps of one name", false, "rock.png", "{stem}_ao", ""},
  };
  // Each case turns on all four maps, and several of them make the planner drop some, so
  // plannedPaths must drop the same ones.
  for (const auto& c : cases) {
    ExportRequest request;
    request.hexrallyStyle = c.gameStyle;
    request.stem = c.stem;
    request.width = request.height = 256;
    request.ao = request.specular = request.displacement = true;
    request.folder = out;
    if (*c.extras) request.extrasFolder = tree.root() / c.extras;
    request.patterns.normal = c.pattern;
    std::vector<std::pair<ExportMapKind, fs::path>> planned, named;
    for (const PlannedFile& file : planExport(request, nullptr).files)
      planned.emplace_back(file.kind, file.path);
    for (const PlannedPath& path : plannedPaths(request)) named.emplace_back(path.kind, path.path);
    EXPECT_EQ(named, planned) << c.what;
  }
}

TEST(ExportPlan, TwoMapsNeverShareOneFile) {
  TempTree tree;
  ExportRequest request;
  request.hexrallyStyle = false;
  request.stem = "rock";
  request.folder = tree.root();
  request.ao = request.specular = true;
  // ROCK_NORMAL differs from rock_normal only in case, yet counts as the same file, so both extras
  // are dropped and the normal map keeps the name.
  request.patterns.ao = "{stem}_normal";
  request.patterns.specular = "ROCK_NORMAL";
  const ExportPlan plan = planExport(request, nullptr);
  ASSERT_EQ(plan.files.size(), 1u);
  EXPECT_EQ(messagesOf(plan.issues),
            (std::vector<std::string>{
                "The AO map (rock_normal.png) would be the same file as the normal map, so the "
                "AO map is not exported; give it a name of its own.",
                "The specular map (ROCK_NORMAL.png) would be the same file as the normal map, so "
                "the specular map is not exported; give it a name of its own."}));
}

TEST(ExportPlan, FoldersThatCannotTakeTheFileAreRefused) {
  TempTree tree;
  const fs::path notFolder = tree.write("file", "x");
  // A folder named like the target, in capitals, blocks rock_N.png because names match in any
  // case.
  tree.makeFolder("out/ROCK_N.PNG");
  ExportRequest request = rockRequest(notFolder);
  ExportPlan plan = planExport(request, nullptr);
  EXPECT_TRUE(plan.files.empty());
  // When the output folder is a plain file, the issue's target is the path the map would have had
  // inside it.
  EXPECT_EQ(plan.issues.back(),
            (ExportIssue{Code::NotExported,
                         notFolder.string() +
                             " is not a folder, so the normal map (rock_N.png) is not exported.",
                         notFolder / "rock_N.png"}));
  request.folder = tree.root() / "out";
  plan = planExport(request, nullptr);
  EXPECT_TRUE(plan.files.empty());
  EXPECT_EQ(plan.issues.back().message,
            "ROCK_N.PNG in " + request.folder.string() +
                " is a folder, so the normal map (rock_N.png) is not exported.");
}

// A map left out because its own file cannot be written names that file;
// one left out by the folder choice (no folder, the extras rules) does not.
TEST(ExportPlan, MapsLeftOutForTheirOwnFileNameIt) {
  TempTree tree;
  const fs::path out = tree.makeFolder("out");
  const fs::path file = tree.write("file", "x");
  tree.makeFolder("out/rock_normal.png");
  // A link that points to itself cannot be resolved, so a folder reached through it cannot be
  // reached.
  fs::create_symlink("loop", tree.root() / "loop");
  struct Case {
    const char* what;
    bool hexrallyStyle;
    fs::path folder, extrasFolder;
    NamePatterns patterns;
    fs::path target;
  };
  NamePatterns sameFile;
  sameFile.specular = "{stem}_normal";
  NamePatterns notPlain;
  notPlain.specular = "a:{stem}";
  // The free style names the specular map rock_specular, which the targets below use; with
  // sameFile it gives rock_normal.png, a folder made above in out.
  const Case cases[] = {
      {"no extras folder", true, out, {}, {}, {}},
      {"the extras folder clashes", true, out, out, {}, out / "rock_S.png"},
      {"no folder", false, {}, {}, {}, {}},
      {"the folder is a file", false, file, {}, {}, file / "rock_specular.png"},
      {"the folder cannot be reached",
       false,
       tree.root() / "loop",
       {},
       {},
       tree.root() / "loop" / "rock_specular.png"},
      {"the name is a folder", false, out, {}, sameFile, out / "rock_normal.png"},
      {"two maps give one file",
       false,
       tree.makeFolder("two"),
       {},
       sameFile,
       tree.root() / "two" / "rock_normal.png"},
      {"the name is not plain", false, out, {}, notPlain, out / "a:rock.png"},
  };
  for (const Case& c : cases) {
    ExportRequest request = rockRequest(c.folder);
    request.hexrallyStyle = c.hexrallyStyle;
    // Only the two-maps case turns the normal map on, since that clash needs it.
    request.normal = c.what == std::string("two maps give one file");
    request.specular = true;
    request.extrasFolder = c.extrasFolder;
    request.patterns = c.patterns;
    const ExportPlan plan = planExport(request, nullptr);
    ASSERT_FALSE(plan.issues.empty()) << c.what;
    EXPECT_EQ(plan.issues.back().code, Code::NotExported) << c.what;
    EXPECT_EQ(plan.issues.back().target, c.target) << c.what << ": " << plan.issues.back().message;
    // However the specular map fails, it never reaches the planned files.
    for (const PlannedFile& planned : plan.files) EXPECT_NE(planned.kind, kExportSpecular);
  }
}

TEST(ExportPlan, AllSwitchesOffGiveOnlyPlanIssues) {
  ExportRequest request = rockRequest("/nowhere");
  // 100x256 is not square and 100 is no power of two, but 100 is above the 64 minimum.
  request.width = 100;
  request.normal = false;
  const ExportPlan plan = planExport(request, nullptr);
  EXPECT_TRUE(plan.files.empty());
  EXPECT_TRUE(plan.hexrallyStyle);
  EXPECT_EQ(codesOf(plan.issues),
            (std::vector<Code>{Code::NotSquare, Code::NotPowerOfTwo, Code::NoGameData}));
}

TEST(ExportPlan, AFolderThatCannotBeListedIsReported) {
  fwtest::runUnprivileged([](const fs::path&) {
    TempTree tree;
    const fs::path out = tree.makeFolder("out");
    // With write and search but no read, the folder can be entered but not listed.
    fs::permissions(out, fs::perms::owner_write | fs::perms::owner_exec);
    const ExportPlan plan = planExport(rockRequest(out), nullptr);
    // Permissions are restored before the assertions, so a failing ASSERT does not return with the
    // folder still unreadable.
    fs::permissions(out, fs::perms::owner_all);
    ASSERT_EQ(plan.files.size(), 1u);
    // The unreadable folder is reported on the planned file, not among the plan's issues.
    EXPECT_EQ(codesOf(plan.files[0].issues), std::vector<Code>{Code::FolderUnreadable});
  });
}

}  // namespace
