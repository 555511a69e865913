/*
 * Tests the export writer. writeExport turns a plan of target paths and map kinds into one result
 * per file (Written, Skipped or Failed). prepareExport and placeExport split the same work in two:
 * the prepare step encodes a file but puts nothing in the folder, and the place step decides the
 * final result. Each test builds its plan with planOf from generated 4x4 maps inside a TempTree,
 * then checks statuses, messages, the texels read back and which folder entries are left. The
 * replacement lstat and the global appearsAtTheWritersLook work with one test to make an empty
 * file appear at the writer's last look at a name.
 */
#include "game/export_writer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "core/image_files.h"
#include "tests/game/texture_fixtures.h"

namespace {

namespace fs = std::filesystem;

// A path at which an empty file appears the first time this program's own
// code looks at the entry with lstat (the writer's last look before it
// writes), after the checks made through the standard library; cleared
// when it has appeared.
fs::path appearsAtTheWritersLook;

// Uses dladdr to find the shared object that holds the return address. The result is true only
// when that object's file name contains "libstdc++", which tells std::filesystem's own lstat calls
// apart from calls made by this program's code.
bool calledFromTheStandardLibrary(const void* caller) {
  Dl_info info{};
  return ::dladdr(caller, &info) != 0 && info.dli_fname != nullptr &&
         std::string(info.dli_fname).find("libstdc++") != std::string::npos;
}

}  // namespace

// Takes the place of the C library's lstat for the whole test program. Every call, for any path,
// is passed on to the next lstat found with dlsym(RTLD_NEXT). The only difference is the one-time
// creation of the armed file just before the call is passed on, so the real lstat sees that file.
extern "C" int lstat(const char* path, struct stat* info) noexcept {
  static const auto next =
      reinterpret_cast<int (*)(const char*, struct stat*)>(::dlsym(RTLD_NEXT, "lstat"));
  // While the global path is empty nothing is armed, and every call goes straight through.
  if (!appearsAtTheWritersLook.empty() && path == appearsAtTheWritersLook.native() &&
      !calledFromTheStandardLibrary(__builtin_return_address(0))) {
    std::ofstream(appearsAtTheWritersLook).close();
    // Disarming after the file is made means the file is created once. Later looks find an
    // ordinary existing empty file.
    appearsAtTheWritersLook.clear();
  }
  return next(path, info);
}

namespace {

using fytest::solidImage;
using fytest::TempTree;
using Status = ExportStatus;

// Generated maps with one distinct texel each.
struct Maps {
  // Channel counts are 4, 1, 3, 1, 2 and 3, and each map holds one texel value no other map uses.
  // A written texel therefore shows which source map and which channels it came from.
  fw::Image normal = solidImage(4, 4, {200, 100, 50, 7});
  fw::Image mask = solidImage(4, 4, {90});
  fw::Image specular = solidImage(4, 4, {60, 61, 62});
  fw::Image ao = solidImage(4, 4, {170});
  fw::Image displacement = solidImage(4, 4, {33, 255});
  fw::Image baked = solidImage(4, 4, {11, 22, 33});

  // Fills ExportMaps in its field order: normal, specular mask, specular, AO, displacement, baked
  // AO, mask-alpha flag. The pointers refer to this Maps object, so it must outlive the result.
  ExportMaps all(bool maskAlpha = true, bool withBaked = false) const {
    return {&normal, &mask, &specular, &ao, &displacement, withBaked ? &baked : nullptr, maskAlpha};
  }
};

// Returns the first `channels` bytes of the pixel data. For example, a 4-channel image gives its
// first four bytes.
std::vector<uint8_t> firstTexel(const fw::Image& image) {
  return std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + image.channels);
}

// Each planned file gets an empty issue list. The writer is given only a kind and a path.
ExportPlan planOf(bool hexrallyStyle, std::vector<std::pair<ExportMapKind, fs::path>> files) {
  ExportPlan plan;
  plan.hexrallyStyle = hexrallyStyle;
  for (auto& [kind, path] : files) plan.files.push_back({kind, path, {}});
  return plan;
}

// Lists only the folder's direct entries, as a set, so comparisons ignore order and count
// leftovers such as temporary files.
std::set<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(ExportWriter, WrittenFilesHaveTheLayoutOfTheirKind) {
  TempTree tree;
  const Maps maps;
  struct Case {
    bool hexrallyStyle;
    ExportMapKind kind;
    ExportMaps exportMaps;
    std::vector<uint8_t> texel;
    // What a TGA of the map reads back as, when not the texel: alpha 0 in
    // every texel reads as opaque, though the file stores the alpha.
    std::vector<uint8_t> tgaTexel = {};
  };
  // Game-style normal takes its alpha from the mask (90), or 0 when maskAlpha is off. Free-style
  // normal keeps RGB. AO uses the baked map's 11 whenever one is given and 170 otherwise.
  // Game-style specular is the mask's 90, and free-style specular is the specular RGB.
  const Case cases[] = {
      {true, kExportNormal, maps.all(true), {200, 100, 50, 90}},
      {true, kExportNormal, maps.all(false), {200, 100, 50, 0}, {200, 100, 50}},
      {false, kExportNormal, maps.all(true), {200, 100, 50}},
      {true, kExportAo, maps.all(), {170}},
      {true, kExportAo, maps.all(true, true), {11}},
      {false, kExportAo, maps.all(true, true), {11}},
      {true, kExportSpecular, maps.all(), {90}},
      {false, kExportSpecular, maps.all(), {60, 61, 62}},
      {false, kExportDisplacement, maps.all(), {33, 255}},
  };
  int index = 0;
  for (const Case& c : cases) {
    for (const char* extension : {".png", ".tga"}) {
      // index grows once per file, so every case and extension gets its own name, and the final
      // count of entries must equal index.
      const fs::path target = tree.root() / ("map" + std::to_string(index++) + extension);
      const auto results =
          writeExport(planOf(c.hexrallyStyle, {{c.kind, target}}), c.exportMaps, false);
      ASSERT_EQ(results.size(), 1u);
      EXPECT_EQ(results[0].status, Status::Written) << results[0].message;
      EXPECT_EQ(results[0].path, target);
      EXPECT_TRUE(results[0].message.empty());
      const fw::Image image = fw::loadImage(target);
      EXPECT_EQ(image.width, 4);
      const bool tga = std::string(extension) == ".tga";
      const std::vector<uint8_t>& texel = tga && !c.tgaTexel.empty() ? c.tgaTexel : c.texel;
      EXPECT_EQ(firstTexel(image), texel) << "kind " << c.kind << " " << extension;
      if (tga) {  // the bits each texel is stored in
        // Byte 16 of a TGA header is the pixel depth. With 8 bits per channel a 4-channel texel
        // gives 32, even when the TGA reads back with 3 channels.
        EXPECT_EQ(fw::readFileBytes(target).at(16), 8 * c.texel.size()) << "kind " << c.kind;
      }
    }
  }
  // Only the finished files are left: no temporary file stays beside them.
  EXPECT_EQ(entriesOf(tree.root()).size(), static_cast<size_t>(index));
}

TEST(ExportWriter, TheTargetsExtensionChoosesTheEncoderInAnyCase) {
  TempTree tree;
  const Maps maps;
  const fs::path target = tree.root() / "rock_N.PNG";
  const auto results = writeExport(planOf(true, {{kExportNormal, target}}), maps.all(), false);
  ASSERT_EQ(results[0].status, Status::Written);
  const std::vector<uint8_t> bytes = fw::readFileBytes(target);
  ASSERT_GE(bytes.size(), 8u);
  // A PNG file starts with a signature whose bytes 1 to 3 spell "PNG". Upper-case ".PNG" still
  // picks the PNG encoder.
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
}

TEST(ExportWriter, OneFailureNeverStopsTheOthers) {
  TempTree tree;
  const Maps maps;
  const fs::path missing = tree.root() / "missing";
  const fs::path notFolder = tree.write("plain", "x");
  // Six targets: a missing folder, a regular file used as a folder, one valid file, ".bmp", ".Jpg"
  // (the message reports it in lower case) and a name with no extension (the message reports an
  // empty extension).
  const ExportPlan plan = planOf(true, {{kExportNormal, missing / "rock_N.png"},
                                        {kExportNormal, notFolder / "rock_N.png"},
                                        {kExportAo, tree.root() / "rock_AO.png"},
                                        {kExportSpecular, tree.root() / "rock_S.bmp"},
                                        {kExportDisplacement, tree.root() / "rock_D.Jpg"},
                                        {kExportDisplacement, tree.root() / "rock_D"}});
  const auto results = writeExport(plan, maps.all(), false);
  ASSERT_EQ(results.size(), 6u);
  EXPECT_EQ(results[0].status, Status::Failed);
  EXPECT_EQ(results[0].message, "Folder does not exist: " + missing.string());
  EXPECT_EQ(results[1].message, "Folder does not exist: " + notFolder.string());
  EXPECT_EQ(results[2].status, Status::Written);
  EXPECT_EQ(results[3].message, "Unsupported extension: .bmp");
  EXPECT_EQ(results[4].message, "Unsupported extension: .jpg");
  EXPECT_EQ(results[5].message, "Unsupported extension: ");
  for (size_t i : {3, 4, 5}) EXPECT_EQ(results[i].status, Status::Failed);
  // Only the valid AO file was written. The failed files left nothing, and the plain file is
  // untouched.
  EXPECT_EQ(entriesOf(tree.root()), (std::set<std::string>{"plain", "rock_AO.png"}));
}

TEST(ExportWriter, UnavailableMapsFailTheirFileOnly) {
  TempTree tree;
  const Maps maps;
  const fw::Image empty;
  const fw::Image grey = solidImage(4, 4, {9, 9});
  const fw::Image smallMask = solidImage(2, 2, {1});
  struct Case {
    bool hexrallyStyle;
    ExportMapKind kind;
    ExportMaps exportMaps;
    std::string message;
  };
  // Each variant changes one pointer of the full set, so each case fails for exactly one reason.
  ExportMaps noMask = maps.all(true);
  noMask.specularMask = nullptr;
  ExportMaps emptyNormal = maps.all();
  emptyNormal.normal = &empty;
  ExportMaps greyNormal = maps.all();
  greyNormal.normal = &grey;
  ExportMaps emptyBaked = maps.all(true, true);
  emptyBaked.bakedAo = &empty;
  ExportMaps noAo = maps.all();
  noAo.ao = nullptr;
  ExportMaps noSpecular = maps.all();
  noSpecular.specular = nullptr;
  ExportMaps noDisplacement = maps.all();
  noDisplacement.displacement = &empty;
  ExportMaps wrongMask = maps.all();
  wrongMask.specularMask = &smallMask;
  // Grey has 2 channels, which is too few for a free-style normal. Kind 7 is no known kind. The
  // 2x2 mask fails the size check that packs the game-style normal.
  const Case cases[] = {
      {true, kExportNormal, noMask, "export map not available: specular mask"},
      {true, kExportSpecular, noMask, "export map not available: specular mask"},
      {true, kExportNormal, emptyNormal, "export map not available: normal"},
      {false, kExportNormal, greyNormal, "normal map has fewer than 3 channels"},
      {true, kExportAo, emptyBaked, "export map not available: baked AO"},
      {true, kExportAo, noAo, "export map not available: AO"},
      {false, kExportSpecular, noSpecular, "export map not available: specular"},
      {true, kExportDisplacement, noDisplacement, "export map not available: displacement"},
      {true, 7, maps.all(), "unknown map kind"},
      {true, kExportNormal, wrongMask,
       "packHexrallyNormal: the normal map is 4x4 but the specular mask is 2x2"},
  };
  for (const Case& c : cases) {
    // The second file is always AO from the same maps. It fails only in the cases where the first
    // file is AO too, so one bad map fails only its own files.
    const ExportPlan plan = planOf(
        c.hexrallyStyle, {{c.kind, tree.root() / "map.png"}, {kExportAo, tree.root() / "ao.png"}});
    const auto results = writeExport(plan, c.exportMaps, true);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, Status::Failed);
    EXPECT_EQ(results[0].message, c.message);
    EXPECT_EQ(results[1].status, c.kind == kExportAo ? Status::Failed : Status::Written);
  }
  EXPECT_FALSE(fs::exists(tree.root() / "map.png"));
  // A game-style normal map without the mask in its alpha needs no mask.
  noMask.maskAlpha = false;
  // With maskAlpha off, the game-style normal reads no mask and still has 4 channels.
  EXPECT_EQ(exportImage(kExportNormal, noMask, true).channels, 4);
}

// A batch holds the normal and AO maps with the fewest channels that lose
// nothing while they are written; the files must not change for it.
TEST(ExportWriter, MapsWithFewerChannelsMakeTheSameImages) {
  // Both images are 5x3 with 4 channels and alpha 255 everywhere, so fewestChannels can drop the
  // alpha.
  fw::Image normal(5, 3, 4);
  fw::Image ao(5, 3, 4);
  for (size_t i = 0; i < normal.pixels.size(); ++i) {
    // Wrapping i*37 to a byte makes R, G and B differ, so the normal keeps 3 channels.
    normal.pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 37);
    // i/4 is the texel index, so R, G and B of a texel are equal. For example, bytes 4 to 6 are
    // all 19, so the AO packs to 1 channel.
    ao.pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i / 4 * 19);
  }
  const fw::Image mask = solidImage(5, 3, {90, 90, 90, 255});
  const fw::Image compactNormal = fw::withChannels(normal, fw::fewestChannels(normal));
  const fw::Image compactAo = fw::withChannels(ao, fw::fewestChannels(ao));
  ASSERT_EQ(compactNormal.channels, 3);
  ASSERT_EQ(compactAo.channels, 1);
  // Specular, displacement and baked AO are null, so only the normal and AO kinds are exported
  // from these maps.
  const ExportMaps full{&normal, &mask, nullptr, &ao, nullptr, nullptr, true};
  const ExportMaps compact{&compactNormal, &mask, nullptr, &compactAo, nullptr, nullptr, true};
  // Both styles and both kinds must give the same channel count and bytes from the full maps and
  // from the compact maps.
  for (bool style : {true, false})
    for (ExportMapKind kind : {kExportNormal, kExportAo}) {
      const fw::Image a = exportImage(kind, full, style);
      const fw::Image b = exportImage(kind, compact, style);
      EXPECT_EQ(a.channels, b.channels) << style << " " << kind;
      EXPECT_EQ(a.pixels, b.pixels) << style << " " << kind;
    }
}

TEST(ExportWriter, ExistingFilesInAnyLetterCase) {
  TempTree tree;
  const Maps maps;
  const fs::path existing = tree.write("ROCK_N.PNG", "old bytes");
  const ExportPlan plan = planOf(true, {{kExportNormal, tree.root() / "rock_N.png"}});

  // Without overwrite, the upper-case name counts as the target: the file is skipped with no
  // message, and the old 9 bytes stay.
  auto results = writeExport(plan, maps.all(), false);
  EXPECT_EQ(results[0].status, Status::Skipped);
  EXPECT_TRUE(results[0].message.empty());
  EXPECT_EQ(results[0].path, tree.root() / "rock_N.png");
  EXPECT_EQ(fw::readFileBytes(existing).size(), 9u);

  // Overwriting replaces the existing entry under its own name.
  results = writeExport(plan, maps.all(), true);
  EXPECT_EQ(results[0].status, Status::Written) << results[0].message;
  // The result path is the existing entry's name, not the planned lower-case one, and no second
  // entry appears beside it.
  EXPECT_EQ(results[0].path, existing);
  EXPECT_EQ(entriesOf(tree.root()), std::set<std::string>{"ROCK_N.PNG"});
  EXPECT_EQ(fw::loadImage(existing).channels, 4);

  // An existing file with an unsupported extension is skipped before the
  // extension is looked at.
  tree.write("rock.bmp", "x");
  // rock.bmp exists under another letter case, so the file is skipped before ".bmp" could make it
  // fail.
  results =
      writeExport(planOf(true, {{kExportNormal, tree.root() / "ROCK.BMP"}}), maps.all(), false);
  EXPECT_EQ(results[0].status, Status::Skipped);
}

// Overwriting off, an empty file of the name is no map, found in any letter
// case or appearing before the place: the map fails and the empty file
// stays. A link to an empty file is skipped like any existing file, and
// overwriting replaces the empty file.
TEST(ExportWriter, AnEmptyFileOfTheNameFailsTheMapUnlessOverwriting) {
  TempTree tree;
  const Maps maps;
  const fs::path out = tree.makeFolder("out");
  const fs::path empty = tree.write("out/ROCK_N.PNG", "");
  // The AO target is a link to an empty file. The writer treats it as an existing file and skips
  // it; it does not fail it.
  fs::create_symlink(tree.write("empty.png", ""), out / "rock_AO.png");
  const ExportPlan plan =
      planOf(true, {{kExportNormal, out / "rock_N.png"}, {kExportAo, out / "rock_AO.png"}});

  auto results = writeExport(plan, maps.all(), false);
  EXPECT_EQ(results[0].status, Status::Failed);
  EXPECT_EQ(results[0].message,
            "an empty file of this name is in the way (left by an interrupted write?)");
  EXPECT_TRUE(emptyFileInTheWay(results[0]));
  EXPECT_EQ(results[1].status, Status::Skipped);
  EXPECT_FALSE(emptyFileInTheWay(results[1]));
  EXPECT_EQ(fs::file_size(empty), 0u);

  fs::remove(empty);
  // Prepared while the name is absent, so the file is pending. The empty file then appears before
  // the place step, and the place step must fail the map and keep the empty file.
  std::vector<PreparedExport> prepared = prepareExport(plan, maps.all(), false);
  const fs::path appeared = tree.write("out/rock_N.png", "");
  EXPECT_TRUE(emptyFileInTheWay(placeExport(prepared[0])));
  EXPECT_EQ(fs::file_size(appeared), 0u);

  // One that appears after the checks, as the writer looks at the name to
  // write the file, fails it too.
  fs::remove(appeared);
  // Arms the lstat replacement. The empty file is created inside prepareExport, after its
  // standard-library checks, at the writer's own lstat of the name.
  appearsAtTheWritersLook = appeared;
  prepared = prepareExport(planOf(true, {{kExportNormal, appeared}}), maps.all(), false);
  // The global is cleared only by the replacement lstat, so an armed value here means the writer
  // never made that call.
  ASSERT_TRUE(appearsAtTheWritersLook.empty()) << "the writer never looked at the name";
  // The map fails during the prepare step, so no file is left to place.
  EXPECT_FALSE(prepared[0].file.has_value());
  EXPECT_TRUE(emptyFileInTheWay(prepared[0].result)) << prepared[0].result.message;
  EXPECT_EQ(fs::file_size(appeared), 0u);

  // With overwrite on, the original plan replaces the empty normal file with a real 4-channel
  // image.
  results = writeExport(plan, maps.all(), true);
  EXPECT_EQ(results[0].status, Status::Written) << results[0].message;
  EXPECT_EQ(fw::loadImage(appeared).channels, 4);
}

TEST(ExportWriter, OverwritingALinkReplacesTheLinkNotWhatItPointsTo) {
  TempTree tree;
  const Maps maps;
  const fs::path outside = tree.write("elsewhere/system.cfg", "keep me");
  const fs::path out = tree.makeFolder("out");
  // The target name is a link to a file outside the output folder. That file's 7 bytes must
  // survive the overwrite.
  fs::create_symlink(outside, out / "rock_N.png");
  const auto results =
      writeExport(planOf(true, {{kExportNormal, out / "rock_N.png"}}), maps.all(), true);
  EXPECT_EQ(results[0].status, Status::Written) << results[0].message;
  // The link itself is replaced by a regular file holding the image.
  EXPECT_FALSE(fs::is_symlink(out / "rock_N.png"));
  EXPECT_EQ(fw::loadImage(out / "rock_N.png").channels, 4);
  EXPECT_EQ(fw::readFileBytes(outside).size(), 7u);
}

// Two batches into one folder without overwrite: every file is written by
// exactly one of them and skipped by the other, never replaced.
TEST(ExportWriter, TwoBatchesRacingIntoOneFolderNeverReplaceEachOther) {
  TempTree tree;
  const Maps maps;
  // Filled in field order, so this batch's AO texel is 9, while the other batch's is 170.
  const Maps otherMaps{solidImage(4, 4, {1, 2, 3, 4}), solidImage(4, 4, {5}),
                       solidImage(4, 4, {6, 7, 8}),    solidImage(4, 4, {9}),
                       solidImage(4, 4, {10, 11}),     solidImage(4, 4, {12})};
  const fs::path out = tree.makeFolder("out");
  std::vector<std::pair<ExportMapKind, fs::path>> files;
  for (int i = 0; i < 40; ++i)
    files.push_back({kExportAo, out / ("rock" + std::to_string(i) + "_AO.png")});
  const ExportPlan plan = planOf(true, files);
  std::vector<ExportResult> first, second;
  // Both threads run the same 40-file plan without overwrite and write into the same output
  // folder.
  std::thread a([&] { first = writeExport(plan, maps.all(), false); });
  std::thread b([&] { second = writeExport(plan, otherMaps.all(), false); });
  a.join();
  b.join();
  for (size_t i = 0; i < files.size(); ++i) {
    const bool firstWon = first[i].status == Status::Written;
    EXPECT_NE(first[i].status, second[i].status) << files[i].second;
    EXPECT_EQ((firstWon ? second : first)[i].status, Status::Skipped);
    // The first texel shows which batch wrote the file. It must match the batch that reported
    // Written.
    EXPECT_EQ(fw::loadImage(files[i].second).pixels[0], firstWon ? 170 : 9);
  }
  EXPECT_EQ(entriesOf(out).size(), files.size());
}

// Prepared, the files are not yet in the folder; placed one by one they are,
// each with the result writeExport gives for the same plan. A result that
// is final before the place (failed, skipped) comes with no file.
TEST(ExportWriter, PreparedFilesArriveWhenPlacedWithWriteExportsResults) {
  TempTree tree;
  const Maps maps;
  const fs::path out = tree.makeFolder("out");
  const fs::path again = tree.makeFolder("again");
  for (const char* folder : {"out", "again"})
    tree.write(std::string(folder) + "/rock_S.png", "old");
  // Normal and AO are pending. rock_S.png already exists, so it is skipped. The displacement
  // folder is missing, so it fails.
  const auto planInto = [](const fs::path& folder) {
    return planOf(true, {{kExportNormal, folder / "rock_N.png"},
                         {kExportAo, folder / "rock_AO.tga"},
                         {kExportSpecular, folder / "rock_S.png"},
                         {kExportDisplacement, folder / "missing" / "rock_D.png"}});
  };
  // Nothing new is in the folder after the prepare step. Only the old rock_S.png is there.
  std::vector<PreparedExport> prepared = prepareExport(planInto(out), maps.all(), false);
  ASSERT_EQ(prepared.size(), 4u);
  EXPECT_EQ(entriesOf(out), std::set<std::string>{"rock_S.png"});
  const bool pending[] = {true, true, false, false};
  for (size_t i = 0; i < prepared.size(); ++i)
    EXPECT_EQ(prepared[i].file.has_value(), pending[i]) << prepared[i].result.path;

  // The same plan written in one step into a second folder gives the results that each place step
  // is compared with. Only file names are compared, because the folders differ.
  const std::vector<ExportResult> written = writeExport(planInto(again), maps.all(), false);
  for (size_t i = 0; i < prepared.size(); ++i) {
    const ExportResult result = placeExport(prepared[i]);
    EXPECT_EQ(result.status, written[i].status) << result.path;
    EXPECT_EQ(result.message.empty(), written[i].message.empty()) << result.message;
    EXPECT_EQ(result.path.filename(), written[i].path.filename());
    EXPECT_FALSE(prepared[i].file.has_value());
    // A place step consumes the pending file. A second call returns the same status without
    // placing anything.
    EXPECT_EQ(placeExport(prepared[i]).status, result.status) << "placed twice";
  }
  EXPECT_EQ(prepared[0].result.status, Status::Written);
  EXPECT_EQ(prepared[1].result.status, Status::Written);
  EXPECT_EQ(prepared[2].result.status, Status::Skipped);
  EXPECT_EQ(prepared[3].result.message, "Folder does not exist: " + (out / "missing").string());
  EXPECT_EQ(entriesOf(out), (std::set<std::string>{"rock_AO.tga", "rock_N.png", "rock_S.png"}));
  EXPECT_EQ(fw::loadImage(out / "rock_AO.tga").pixels[0], 170);
}

// The place decides what an entry that appeared after the prepare means:
// without overwrite it is kept and the file skipped, with overwrite it is
// replaced, and a place that fails is the file's failure with the reason.
TEST(ExportWriter, ThePlaceDecidesTheResult) {
  TempTree tree;
  const Maps maps;
  const fs::path target = tree.makeFolder("out") / "rock_N.png";
  const ExportPlan plan = planOf(true, {{kExportNormal, target}});
  for (const bool overwrite : {false, true}) {
    // Clears whatever the previous pass left, so every prepare step starts with the name absent.
    fs::remove_all(target);
    std::vector<PreparedExport> prepared = prepareExport(plan, maps.all(), overwrite);
    // A 6-byte file takes the name between the prepare and the place step. Its size shows
    // afterwards whether it was kept.
    tree.write("out/rock_N.png", "theirs");
    const ExportResult result = placeExport(prepared[0]);
    EXPECT_EQ(result.status, overwrite ? Status::Written : Status::Skipped) << overwrite;
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(fw::readFileBytes(target).size() == 6, !overwrite);
  }
  fs::remove(target);
  std::vector<PreparedExport> prepared = prepareExport(plan, maps.all(), true);
  // Now a folder takes the name. Even with overwrite, the place step fails with the OS reason. The
  // folder stays the only entry, with no temporary file beside it.
  tree.write("out/rock_N.png/inside", "x");
  const ExportResult result = placeExport(prepared[0]);
  EXPECT_EQ(result.status, Status::Failed);
  EXPECT_EQ(result.message, "failed writing '" + target.string() + "': Is a directory");
  EXPECT_EQ(entriesOf(target.parent_path()), std::set<std::string>{"rock_N.png"});
}

// Prepared files that are dropped unplaced leave nothing behind.
TEST(ExportWriter, DroppedPreparedFilesLeaveNothing) {
  TempTree tree;
  const Maps maps;
  const fs::path out = tree.makeFolder("out");
  {
    // Overwrite is on, so both files are pending. They are destroyed unplaced at the end of this
    // scope.
    const std::vector<PreparedExport> prepared = prepareExport(
        planOf(true, {{kExportNormal, out / "rock_N.png"}, {kExportAo, out / "rock_AO.png"}}),
        maps.all(), true);
    EXPECT_TRUE(prepared[0].file && prepared[1].file);
  }
  EXPECT_EQ(entriesOf(out), std::set<std::string>{});
}

TEST(ExportWriter, HelperRules) {
  // Only the last extension counts, in lower case. A name that starts with its only dot, such as
  // ".png", has no extension.
  EXPECT_EQ(lowerExtension("a/B.TgA"), ".tga");
  EXPECT_EQ(lowerExtension("a/x.RAW.PNG"), ".png");
  EXPECT_EQ(lowerExtension(".png"), "");
  EXPECT_EQ(lowerExtension("noext"), "");
  const fw::Image image = solidImage(1, 1, {1});
  EXPECT_EQ(&requireMap(&image, "x"), &image);
  // requireMap returns the same object it is given, and throws std::invalid_argument for null.
  EXPECT_THROW(requireMap(nullptr, "AO"), std::invalid_argument);
  // A damaged image is refused instead of being read past its end.
  fw::Image broken = solidImage(4, 4, {1, 2, 3});
  // Five bytes are far fewer than 4*4*3, so the image does not match its own size and must be
  // refused.
  broken.pixels.resize(5);
  // Every map except the normal is null in this ExportMaps.
  EXPECT_THROW(exportImage(kExportNormal, ExportMaps{&broken}, false), std::invalid_argument);
}

// What the plan promises, the writer does: with every map available and the
// folders created as callers do, a planned file is skipped exactly when the
// plan said it exists, failed when it said that file is empty, and
// otherwise written.
TEST(ExportWriter, ThePlanForeseesEverySkipAndFailure) {
  TempTree tree;
  const Maps maps;
  const fs::path art = tree.makeFolder("Game/Art");
  const fs::path out = tree.makeFolder("out");
  // Existing entries cover an upper-case name, folders, a free-style specular name and an empty
  // TGA, so the plans produce TargetExists issues and empty targets.
  tree.write("out/ROCK_N.PNG", "old");
  tree.makeFolder("out/rock_AO.png");
  tree.makeFolder("out/Rock_x.png");
  tree.write("out/rock_Normal.tga", "old");
  tree.write("out/ROCK_displacement.TGA", "");
  const fs::path plain = tree.write("plain", "x");

  std::vector<ExportRequest> requests;
  ExportRequest game;
  game.stem = "rock.raw";
  game.width = game.height = 4;
  game.ao = game.specular = game.displacement = true;
  game.folder = out;
  game.clashFolders = {art};
  // Extras folders tried: none, the clash folder, the output folder in upper case, a regular file,
  // a path under that file, and a new nested folder. Each is tried with both formats.
  for (const fs::path& extras : {fs::path(), fs::path(art), tree.root() / "OUT", plain,
                                 plain / "sub", tree.root() / "extras/new"}) {
    game.extrasFolder = extras;
    for (ExportFormat format : {kExportPng, kExportTga}) {
      game.format = format;
      requests.push_back(game);
    }
  }
  game.folder = plain;
  requests.push_back(game);
  ExportRequest free = game;
  free.hexrallyStyle = false;
  free.folder = out;
  // Free-style AO patterns include clashes with existing names, an empty pattern, a parent folder
  // and a subfolder. The specular pattern hits the existing rock_Normal.tga.
  for (const char* pattern : {"{stem}_x", "../{stem}", "", "{stem}_AO", "x/{stem}", "{stem}_n"}) {
    free.patterns.ao = pattern;
    free.patterns.specular = "{stem}_Normal";
    for (ExportFormat format : {kExportPng, kExportTga}) {
      free.format = format;
      requests.push_back(free);
    }
  }

  for (const ExportRequest& request : requests) {
    const ExportPlan plan = planExport(request, nullptr);
    for (const PlannedFile& file : plan.files) {
      std::error_code ec;
      // Errors are ignored, because parents under the plain file cannot be created. Files planned
      // there then fail like any missing folder.
      fs::create_directories(file.path.parent_path(), ec);
    }
    const auto results = writeExport(plan, maps.all(), false);
    ASSERT_EQ(results.size(), plan.files.size());
    for (size_t i = 0; i < results.size(); ++i) {
      bool exists = false;
      for (const ExportIssue& issue : plan.files[i].issues)
        exists = exists || issue.code == ExportIssueCode::TargetExists;
      // The status is taken from each fresh plan. So files changed by an earlier request's
      // overwrite pass are judged as they now stand.
      const Status foreseen = !exists                     ? Status::Written
                              : plan.files[i].targetEmpty ? Status::Failed
                                                          : Status::Skipped;
      EXPECT_EQ(results[i].status, foreseen) << results[i].path << ": " << results[i].message;
    }
    for (const ExportResult& result : writeExport(plan, maps.all(), true))
      EXPECT_EQ(result.status, Status::Written) << result.path << ": " << result.message;
    // Files written in the first pass are removed, so their names are absent again for the next
    // request.
    for (const ExportResult& result : results)
      if (result.status == Status::Written) fs::remove(result.path);
  }
}

}  // namespace
