#include "game/game_texture.h"

#include <gtest/gtest.h>

#include "game/engine_texture.h"
#include "game/raw_texture.h"
#include "tests/game/texture_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fytest::Bytes;
using fytest::bytesOf;
using fytest::pngBytes;
using fytest::rampPalette;
using fytest::rampRaw;
using fytest::solidImage;
using Notes = std::vector<std::string>;

// A game folder whose Art files live in one POD ("system\art.pod") or loose.
struct ArtGame {
  fytest::TempTree tree;
  std::vector<fytest::PodFile> podFiles;

  void pod(const std::string& name, Bytes bytes) { podFiles.push_back({"ART\\" + name, bytes}); }
  void loose(const std::string& name, const Bytes& bytes) { tree.write("Game/art/" + name, bytes); }
  // The archive is written even when no entry was queued, which leaves a valid empty POD.
  fy::GameData mount() {
    tree.write("Game/pod.ini", fytest::podIni(1, {"system\\art.pod"}));
    tree.write("Game/System/ART.POD", fytest::makePod(podFiles));
    return fy::GameData(tree.root() / "Game");
  }
};

// Only the last extension is dropped and the rest is upper-cased; a backslash stays part of the
// stem.
TEST(TextureStem, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"rock.raw", "ROCK"}, {"a.b.png", "A.B"}, {"noext", "NOEXT"}, {"sub\\x.Png", "SUB\\X"}};
  for (const auto& [name, stem] : cases) EXPECT_EQ(fy::textureStem(name), stem);
}

// The valid RAW lengths are square: 1024, 4096 and 65536 bytes give sides of 32, 64 and 256, so
// 1024 decodes to 32x32 with an added alpha channel.
TEST(RawTexture, DecodesIndicesThroughThePaletteWithIndexZeroTransparent) {
  fy::ActPalette palette = fy::paletteFromBytes(rampPalette(768).data(), 768);
  const fw::Image image = fy::decodeRawTexture(rampRaw(1024), palette);
  ASSERT_EQ(fw::shapeText(image.width, image.height, image.channels), "32x32x4");
  EXPECT_EQ(image.texel(0, 0, 3), 0);
  EXPECT_EQ(image.texel(5, 0, 0), 16);  // index 5 -> palette byte 15 -> 16
  EXPECT_EQ(image.texel(5, 0, 3), 255);
  try {
    fy::decodeRawTexture(Bytes(1000), palette);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "RAW texture is 1000 bytes; only 1024, 4096 and 65536 are valid");
  }
}

// An ACT holds three bytes per index, so index 233 starts at byte 699: a 700-byte palette has only
// its red, leaving its green and all of index 234 at 0, and it is noted as short.
TEST(GameTexture, PaletteCases) {
  const struct {
    size_t actLength;  // 0: no ACT of the stem
    bool defaultAct;
    Notes notes;
    int red233, green233, red234;
  } cases[] = {
      {700, false, {"short palette: ROCK.ACT"}, 700 % 256, 0, 0},
      {800, false, {}, 700 % 256, 701 % 256, 703 % 256},
      {0, true, {"default palette"}, 700 % 256, 701 % 256, 703 % 256},
      {0, false, {"missing palette"}, 0, 0, 0},
  };
  // The stem's own Rock.act is found loose, without regard to case, while the RAW comes from the
  // pod; with no own palette, DEFAULT.ACT is used next, and with neither the colours are 0, though
  // index 0 stays transparent.
  for (const auto& c : cases) {
    ArtGame game;
    game.pod("ROCK.RAW", rampRaw(65536));
    if (c.actLength > 0) game.loose("Rock.act", rampPalette(c.actLength));
    if (c.defaultAct) game.pod("DEFAULT.ACT", rampPalette(768));
    const fy::GameData data = game.mount();
    fy::GameTexture t;
    ASSERT_EQ(fy::findGameTexture(data, "ROCK", t), 0);
    EXPECT_EQ(t.notes, c.notes);
    EXPECT_EQ(t.displayName, "ART\\ROCK.RAW");
    EXPECT_EQ(t.source, "system\\art.pod");
    EXPECT_EQ(t.sizeClass, 256);
    EXPECT_EQ(t.stem, "ROCK");
    EXPECT_EQ(t.image.texel(233, 0, 0), c.red233);
    EXPECT_EQ(t.image.texel(233, 0, 1), c.green233);
    EXPECT_EQ(t.image.texel(234, 0, 0), c.red234);
    EXPECT_EQ(t.image.texel(0, 0, 3), 0);
  }
}

// Files are judged by their bytes, not their extension: a PNG holding another format is noted with
// the real kind, an unreadable TGA is noted next, and the RAW of the stem is used.
TEST(GameTexture, SniffedAndUnreadableFilesAreNotedInOrder) {
  const fw::Image tiny = solidImage(4, 4, {9, 9, 9});
  const struct {
    Bytes png;
    const char* kind;
  } cases[] = {
      {{0xFF, 0xD8, 0xFF, 0xE0}, "JPEG"},
      {bytesOf("GIF89a"), "GIF"},
      {bytesOf("BMxxxx"), "BMP"},
      {bytesOf("DDS |||"), "DDS"},
      {bytesOf("RIFF0000WEBPVP8 "), "WebP"},
  };
  for (const auto& c : cases) {
    ArtGame game;
    game.pod("ROCK.PNG", c.png);
    game.loose("rock.tga", bytesOf("not a tga"));
    game.loose("ROCK.RAW", rampRaw(1024));
    game.loose("ROCK.ACT", rampPalette(768));
    const fy::GameData data = game.mount();
    fy::GameTexture t;
    ASSERT_EQ(fy::findGameTexture(data, "ROCK", t), 0);
    EXPECT_EQ(t.notes, (Notes{std::string("ART\\ROCK.PNG is actually a ") + c.kind + ", ignored",
                              "ART\\ROCK.TGA is not a readable PNG/TGA, ignored"}));
    EXPECT_EQ(t.displayName, "ART\\ROCK.RAW");
    EXPECT_EQ(t.source, "loose");
  }
  // A usable PNG hides the TGA and RAW of its stem.
  ArtGame game;
  game.pod("ROCK.PNG", pngBytes(tiny));
  game.loose("Rock.png", pngBytes(tiny));
  game.loose("ROCK.RAW", rampRaw(1024));
  const fy::GameData data = game.mount();
  fy::GameTexture t;
  ASSERT_EQ(fy::findGameTexture(data, "ROCK", t), 0);
  EXPECT_TRUE(t.notes.empty());
  EXPECT_EQ(t.displayName, "ART\\ROCK.PNG");
  EXPECT_EQ(t.shadowedCopy, "loose");
  EXPECT_EQ(t.image.channels, 4);
  EXPECT_EQ(t.image.texel(0, 0, 3), 255);
}

// Sides up to 44 give class 32, 45 to 127 give 64 and 128 or more give 256; for an image the
// larger side decides, so 100x40 is 64.
TEST(GameTexture, SizeClasses) {
  const std::pair<int, int> sides[] = {{1, 32},   {44, 32},   {45, 64},
                                       {127, 64}, {128, 256}, {4000, 256}};
  for (const auto& [side, sizeClass] : sides) EXPECT_EQ(fy::sideSizeClass(side), sizeClass) << side;
  const struct { int w, h, sizeClass; } images[] = {{100, 40, 64}, {44, 44, 32}, {128, 16, 256}};
  for (const auto& c : images) {
    ArtGame game;
    game.loose("T.PNG", pngBytes(solidImage(c.w, c.h, {1, 2, 3, 4})));
    fy::GameTexture t;
    ASSERT_EQ(fy::findGameTexture(game.mount(), "T", t), 0);
    EXPECT_EQ(t.sizeClass, c.sizeClass) << c.w << "x" << c.h;
  }
}

// A missing model texture is looked up as .RAW whatever its extension ("gone.tga" becomes
// GONE.RAW), then RUSTPLAT.RAW; with neither, a 2x2 opaque magenta image with class 32 and no name
// is returned.
TEST(GameTexture, ModelTexturesFallBackToRustplateThenMagenta) {
  {
    ArtGame game;
    game.pod("RUSTPLAT.RAW", rampRaw(4096));
    const fy::GameTexture t = fy::resolveModelTexture(game.mount(), "gone.raw");
    EXPECT_EQ(t.notes, (Notes{"missing: GONE.RAW", "RUSTPLAT fallback", "missing palette"}));
    EXPECT_EQ(t.stem, "RUSTPLAT");
    EXPECT_EQ(t.sizeClass, 64);
  }
  const auto magenta = [](const fy::GameTexture& t) {
    return t.stem.empty() && t.displayName.empty() && t.source.empty() && t.sizeClass == 32 &&
           t.image.width == 2 && t.image.height == 2 && t.image.channels == 4 &&
           t.image.pixels ==
               Bytes{255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255};
  };
  {
    ArtGame game;
    const fy::GameTexture t = fy::resolveModelTexture(game.mount(), "gone.tga");
    EXPECT_TRUE(magenta(t));
    EXPECT_EQ(t.notes, (Notes{"missing: GONE.RAW", "missing: RUSTPLAT.RAW"}));
  }
  {
    // A RAW that exists but has a bad length goes straight to magenta, even though RUSTPLAT.RAW is
    // there.
    ArtGame game;
    game.loose("BAD.RAW", Bytes(1000));
    game.pod("RUSTPLAT.RAW", rampRaw(4096));
    const fy::GameTexture t = fy::resolveModelTexture(game.mount(), "bad.raw");
    EXPECT_TRUE(magenta(t));
    EXPECT_EQ(t.notes,
              Notes{"invalid RAW length: BAD.RAW is 1000 bytes (needs 1024, 4096 or 65536)"});
  }
}

// The combined image keeps the normal's red and green, puts the AO in blue and the normal's alpha
// in alpha; with only an AO, a flat normal of 128, 128 is made at the AO's size.
TEST(GameTexture, SidecarsCombineNormalAndAo) {
  {
    ArtGame game;
    game.loose("ROCK_AO.PNG", pngBytes(solidImage(8, 4, {77})));
    const fy::GameSidecars s = fy::loadSidecars(game.mount(), "rock.raw");
    EXPECT_EQ(s.notes, (Notes{"ART\\ROCK_AO.PNG from loose", "_AO only: flat _N synthesised"}));
    ASSERT_TRUE(s.combined);
    EXPECT_EQ(fw::shapeText(s.combined->width, s.combined->height, s.combined->channels), "8x4x4");
    EXPECT_EQ(s.combined->pixels, solidImage(8, 4, {128, 128, 77, 0}).pixels);
  }
  {
    ArtGame game;
    fw::Image normal = solidImage(4, 2, {10, 20, 30});
    game.pod("ROCK_N.PNG", pngBytes(normal));
    game.loose("rock_n.png", pngBytes(normal));
    // Nearest sampling of a 2-wide AO onto 4 columns maps columns 0 and 1 to texel 0 and columns 2
    // and 3 to texel 1, giving blue 0, 0, 200, 200.
    fw::Image ao = solidImage(2, 1, {0});
    ao.at(1, 0, 0) = 200;
    game.loose("ROCK_AO.PNG", pngBytes(ao));
    const fy::GameSidecars s = fy::loadSidecars(game.mount(), "ROCK");
    EXPECT_EQ(s.notes,
              (Notes{"ART\\ROCK_N.PNG from system\\art.pod (shadowed copy: loose)",
                     "ART\\ROCK_AO.PNG from loose", "_AO 2x1 nearest-sampled to the _N grid 4x2"}));
    ASSERT_TRUE(s.combined);
    const uint8_t expectedBlue[4] = {0, 0, 200, 200};
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(s.combined->texel(x, 1, 0), 10);
      EXPECT_EQ(s.combined->texel(x, 1, 2), expectedBlue[x]) << x;
      EXPECT_EQ(s.combined->texel(x, 1, 3), 0);  // no alpha in the file: no specular mask
    }
  }
  EXPECT_FALSE(fy::combineSidecars(std::nullopt, std::nullopt));
  // A normal with no AO gets blue 255 and keeps its own alpha.
  const auto withAlpha = fy::combineSidecars(solidImage(1, 1, {1, 2, 3, 4}), std::nullopt);
  EXPECT_EQ(withAlpha->pixels, (Bytes{1, 2, 255, 4}));
}

// The larger side picks a square power-of-two side: 90 gives 64 and 91 gives 128, 181 gives 128
// and 182 gives 256, so each step comes just above the lower side times 1.414 (64 x 1.414 is about
// 90.5); 1 still gives 64 and 3000 gives 2048.
TEST(EngineResample, SideRule) {
  const struct {
    int w, h, side;
  } cases[] = {{90, 90, 64},  {91, 91, 128},   {181, 10, 128},   {182, 10, 256}, {362, 362, 256},
               {363, 1, 512}, {1448, 1, 1024}, {3000, 10, 2048}, {1, 1, 64}};
  for (const auto& c : cases) {
    const fw::Image out = fy::engineResample(solidImage(c.w, c.h, {5}), false);
    EXPECT_EQ(out.width, c.side) << c.w << "x" << c.h;
    EXPECT_EQ(out.height, c.side);
    EXPECT_EQ(out.texel(c.side - 1, c.side - 1, 0), 5);
  }
}

TEST(EngineResample, IntegerBoxAverages) {
  // 4096 x 1 to 2048 x 2048: every output pixel averages two source columns.
  fw::Image src = solidImage(4096, 1, {0, 0, 0, 0});
  src.at(0, 0, 0) = 200, src.at(0, 0, 3) = 255;  // opaque red beside
  src.at(1, 0, 0) = 101, src.at(1, 0, 3) = 0;    // a transparent texel
  src.at(2, 0, 0) = 9, src.at(2, 0, 3) = 3;
  src.at(3, 0, 0) = 10, src.at(3, 0, 3) = 1;
  const fw::Image plain = fy::engineResample(src, false);
  EXPECT_EQ(plain.texel(0, 0, 0), 150);  // (200 + 101) / 2, truncated
  // (255 + 0) / 2 truncated is 127; alpha is averaged the same way in both modes.
  EXPECT_EQ(plain.texel(0, 0, 3), 127);
  const fw::Image weighted = fy::engineResample(src, true);
  EXPECT_EQ(weighted.texel(0, 0, 0), 200);  // the transparent texel carries no colour
  EXPECT_EQ(weighted.texel(0, 0, 3), 127);
  EXPECT_EQ(weighted.texel(1, 0, 0), 9);  // (9*3 + 10*1) / 4 = 9.25
  // (3 + 1) / 2 = 2.
  EXPECT_EQ(weighted.texel(1, 0, 3), 2);
  EXPECT_EQ(weighted.texel(2, 0, 0), 0);  // fully transparent box
  // Upscaling repeats source pixels.
  fw::Image two = solidImage(2, 1, {10});
  two.at(1, 0, 0) = 20;
  // A 2x1 source goes to 64x64, so columns 0 to 31 repeat the first texel and columns 32 to 63 the
  // second.
  const fw::Image up = fy::engineResample(two, false);
  EXPECT_EQ(up.texel(31, 63, 0), 10);
  EXPECT_EQ(up.texel(32, 0, 0), 20);
}

// A 200x100 edit is resampled to 256 square, while a 100x100 one keeps its width, gains alpha and
// gets class 64.
TEST(EngineTexture, EditViewAndSizeNote) {
  const PreviewTexture png = fy::engineViewOfEdit(solidImage(200, 100, {1, 2, 3}), false);
  EXPECT_EQ(png.colour.width, 256);
  EXPECT_EQ(png.sizeClass, 256);
  EXPECT_FALSE(png.rawArt);
  EXPECT_FALSE(png.normal);
  const PreviewTexture small = fy::engineViewOfEdit(solidImage(100, 100, {1}), false);
  EXPECT_EQ(small.colour.width, 100);
  EXPECT_EQ(small.colour.channels, 4);
  EXPECT_EQ(small.sizeClass, 64);
  const PreviewTexture raw = fy::engineViewOfEdit(solidImage(256, 256, {1, 2, 3, 4}), true);
  EXPECT_EQ(raw.colour.width, 256);
  EXPECT_EQ(raw.sizeClass, 256);
  EXPECT_TRUE(raw.rawArt);

  // Only the TGA is flagged for resampling here; a RAW name and a bare ".PNG" are not.
  fy::GameTexture t;
  t.displayName = "ART\\X.TGA", t.sizeClass = 256;
  EXPECT_TRUE(fy::needsEngineResample(t));
  t.displayName = "ART\\X.RAW";
  EXPECT_FALSE(fy::needsEngineResample(t));
  t.displayName = ".PNG";
  EXPECT_FALSE(fy::needsEngineResample(t));

  // The note is empty when the image already matches the class, when there is no name or when the
  // class is 0; it shows the upper-cased extension of the name, a blank when there is none, one
  // side for a square image and WxH otherwise.
  const struct {
    const char* name;
    int sizeClass, w, h;
    const char* note;
  } notes[] = {
      {"rock.raw", 64, 64, 64, ""},
      {"rock.raw", 64, 512, 512,
       "game file is 64\xC2\xB2 RAW; previewing your 512\xC2\xB2 image as the engine would load "
       "it"},
      {"ROCK.RAW", 64, 512, 256,
       "game file is 64\xC2\xB2 RAW; previewing your 512x256 image as the engine would load it"},
      {"noext", 32, 100, 100,
       "game file is 32\xC2\xB2 ; previewing your 100\xC2\xB2 image as the engine would load it"},
      {"", 64, 512, 512, ""},
      {"x.png", 0, 512, 512, ""},
  };
  for (const auto& c : notes) EXPECT_EQ(fy::engineSizeNote(c.name, c.sizeClass, c.w, c.h), c.note);
}

}  // namespace
