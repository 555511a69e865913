/*
 * Exercises fwrun::parseCommandLine, whose result holds either Options or an error text, together
 * with checkOptionCombination and parseMapName. Two helpers read the result: errorOf returns the
 * error or '(parsed)', and parsed returns the Options and records a failure on an error. Tables
 * cover the refusal texts, name patterns that would name a folder, and how inline '=' values,
 * repeated options and style switches resolve. They also cover what lands in overrides, maps,
 * format and names. A random run shows the parser returns rather than throws.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// '(parsed)' matches no expected error here, so a parse that wrongly succeeds fails the comparison
// with a readable value.
std::string errorOf(const Args& args) {
  const fwrun::ParseResult result = fwrun::parseCommandLine(args);
  if (const std::string* error = std::get_if<std::string>(&result)) return *error;
  return "(parsed)";
}

// An error records a non-fatal failure and the test goes on with default Options, so later checks
// still run and report.
fwrun::Options parsed(const Args& args) {
  const fwrun::ParseResult result = fwrun::parseCommandLine(args);
  if (const std::string* error = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << "unexpected error: " << *error;
    return fwrun::Options{};
  }
  return std::get<fwrun::Options>(result);
}

// Each row's args go to the parser alone, and the expected text is the refusal it reports.
TEST(ParseCommandLine, ErrorTable) {
  struct Case {
    Args args;
    const char* error;
  };
  // An empty value, one written as '=', and a following long option all count as missing. Flags
  // reject any '=value', even an empty one. Option names are case-sensitive, and '--no-' works
  // only for flags. Number options reject inf, nan, overflow, a leading '+' and hex. With no style
  // switch the Hexrally rules apply, so --maps spec needs --extras and --name is refused.
  const Case cases[] = {
      {{}, "no inputs: give a file or folder with --in <path>"},
      {{"--out="}, "missing value for --out"},
      {{"a.png", "--out"}, "missing value for --out"},
      {{"a.png", "--out", "--yes"}, "missing value for --out"},
      {{"--in"}, "missing value for --in"},
      {{"--in="}, "missing value for --in"},
      {{"--in", ""}, "missing value for --in"},
      {{"a.png", "--preset="}, "missing value for --preset"},
      {{"a.png", "--maps"}, "missing value for --maps"},
      {{"a.png", "--format"}, "missing value for --format"},
      {{"a.png", "--name"}, "missing value for --name"},
      {{"a.png", "--strength"}, "missing value for --strength"},
      {{"a.png", "--strength="}, "bad value '' for --strength (expected a number)"},
      {{"--help", "--bogus"}, "unknown option --bogus"},
      {{"--help=1"}, "--help takes no value"},
      {{"--no-gutter=0"}, "--no-gutter takes no value"},
      {{"--gutter=1"}, "--gutter takes no value"},
      {{"--dry-run=yes"}, "--dry-run takes no value"},
      {{"--no-hexrally=1"}, "--no-hexrally takes no value"},
      {{"--no-strength"}, "unknown option --no-strength"},
      {{"--no-recursive"}, "unknown option --no-recursive"},
      {{"--no-no-gutter"}, "unknown option --no-no-gutter"},
      {{"-x"}, "unknown option -x"},
      {{"-help"}, "unknown option -help"},
      {{"--"}, "unknown option --"},
      {{"--=3"}, "unknown option --"},
      {{"--Strength", "3"}, "unknown option --Strength"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"a.png", "--maps", "normal,"}, "unknown map '' for --maps (use normal, ao, spec, disp)"},
      {{"a.png", "--maps=rough"}, "unknown map 'rough' for --maps (use normal, ao, spec, disp)"},
      {{"a.png", "--format", "bmp"}, "unknown format 'bmp' for --format (use png or tga)"},
      {{"a.png", "--format="}, "unknown format '' for --format (use png or tga)"},
      {{"a.png", "--no-hexrally", "--name", "normal="},
       "--name needs <map>=<pattern>, for example --name normal={stem}_normal"},
      {{"a.png", "--no-hexrally", "--name", "normal"},
       "--name needs <map>=<pattern>, for example --name normal={stem}_normal"},
      {{"a.png", "--name", "rough=x"},
       "unknown map 'rough' for --name (use normal, ao, spec, disp)"},
      {{"a.png", "--filter", "prewitt"},
       "bad value 'prewitt' for --filter (expected one of sobel, scharr)"},
      {{"a.png", "--spec-falloff=cubic"},
       "bad value 'cubic' for --spec-falloff (expected one of none, linear, square)"},
      {{"a.png", "--blur", "2.5"}, "bad value '2.5' for --blur (expected a whole number)"},
      {{"a.png", "--blur", "5000000000"},
       "bad value '5000000000' for --blur (expected a whole number)"},
      {{"a.png", "--strength", "inf"}, "bad value 'inf' for --strength (expected a number)"},
      {{"a.png", "--strength", "nan"}, "bad value 'nan' for --strength (expected a number)"},
      {{"a.png", "--strength", "1e400"}, "bad value '1e400' for --strength (expected a number)"},
      {{"a.png", "--strength", "+5"}, "bad value '+5' for --strength (expected a number)"},
      {{"a.png", "--strength", "0x10"}, "bad value '0x10' for --strength (expected a number)"},
      {{"a.png", "--ao-blur", "inf"}, "bad value 'inf' for --ao-blur (expected a whole number)"},
      {{"a.png", "--maps", "spec"},
       "--maps spec/disp under Hexrally style needs --extras <dir>: _S and _D are never written "
       "into the game's Art folder"},
      {{"a.png", "--hexrally", "--maps", "normal,disp"},
       "--maps spec/disp under Hexrally style needs --extras <dir>: _S and _D are never written "
       "into the game's Art folder"},
      {{"a.png", "--name", "ao=x"},
       "--name only applies with Hexrally style off (use --no-hexrally): under Hexrally style "
       "the names are fixed (<stem>_N, <stem>_AO, ...)"},
      {{"a.png", "b.png", "--ao", "baked.png"},
       "--ao needs exactly one input file; for a folder of textures use --ao-dir <dir>"},
  };
  for (const Case& c : cases) {
    std::string joined;
    // Arguments are bracketed in the failure message so empty strings stay visible.
    for (const std::string& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(errorOf(c.args), c.error) << joined;
  }
}

// A pattern that names a folder or a drive makes no name the export takes,
// whatever the stem: refused at once, with the pattern and the map word as
// typed.
TEST(ParseCommandLine, NamePatternsThatNameAFolderAreRefused) {
  // The rule text that ends every refusal. Each case supplies only the quoted pattern and the map
  // word as typed, such as 'Normal'.
  const std::string rule =
      ": a pattern may not name a folder (\"/\", \"\\\", \":\" or a \"..\" part)";
  struct Case {
    Args args;
    const char* refused;  // the pattern and the map word
  };
  const Case cases[] = {
      {{"--name", "spec=../{stem}"}, "'../{stem}' for --name spec"},
      {{"--name=Normal=sub/{stem}"}, "'sub/{stem}' for --name Normal"},
      {{"--name", "ao=..\\{stem}"}, "'..\\{stem}' for --name ao"},
      {{"--name", "disp=C:{stem}"}, "'C:{stem}' for --name disp"},
      {{"--name", "normal=/tmp/{stem}", "--bogus"}, "'/tmp/{stem}' for --name normal"},
      {{"--name", "normal={stem}_n", "--name", "normal={stem}/"}, "'{stem}/' for --name normal"},
  };
  // Each case runs with Hexrally style off. The '--bogus' case shows that the pattern is refused
  // before the later unknown option is reached. The last case shows that a bad --name is refused
  // even after a good one for the same map.
  for (const Case& c : cases) {
    Args args = {"a.png", "--no-hexrally", "--out", "o"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(errorOf(args), std::string("bad pattern ") + c.refused + rule);
  }
  // Under the style's fixed names the pattern is refused all the same.
  EXPECT_EQ(errorOf({"a.png", "--name", "ao=../x"}), "bad pattern '../x' for --name ao" + rule);
}

// Bare arguments and --in values go into inputs in the order met, with '-' kept as an ordinary
// input. An inline '=' value is taken whole, backslash and colon included. hexrally stays empty
// when no style switch is given.
TEST(ParseCommandLine, InlineValuesAndInputsInOrder) {
  const fwrun::Options o =
      parsed({"--out=C:\\x", "first.png", "--in", "second.tga", "-", "--in=third.raw",
              "--recursive", "--dry-run", "--yes", "--overwrite"});
  EXPECT_EQ(o.out, fs::path("C:\\x"));
  EXPECT_EQ(o.inputs, (std::vector<fs::path>{"first.png", "second.tga", "-", "third.raw"}));
  EXPECT_TRUE(o.recursive);
  EXPECT_TRUE(o.dryRun);
  EXPECT_TRUE(o.yes);
  EXPECT_TRUE(o.overwrite);
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.hexrally.has_value());
}

// Bytes that are not UTF-8 pass unchanged into the input and output paths.
TEST(ParseCommandLine, PathsThatAreNotUtf8AreTakenAsTheirBytes) {
  const fwrun::Options o = parsed({"a\xc3.png", "--in", "b\xff.png", "--out", "o\xfe"});
  EXPECT_EQ(o.inputs, (std::vector<fs::path>{"a\xc3.png", "b\xff.png"}));
  EXPECT_EQ(o.out, fs::path("o\xfe"));
}

// A repeated path option keeps its last value, and --hexrally sets the optional style to true.
TEST(ParseCommandLine, PathOptionsKeepTheLastValue) {
  const fwrun::Options o = parsed({"a.png", "--game", "g1", "--game", "g2", "--preset", "p.json",
                                   "--extras=x", "--ao-dir", "baked", "--hexrally"});
  EXPECT_EQ(o.game, fs::path("g2"));
  EXPECT_EQ(o.preset, fs::path("p.json"));
  EXPECT_EQ(o.extras, fs::path("x"));
  EXPECT_EQ(o.aoDir, fs::path("baked"));
  EXPECT_EQ(o.hexrally, true);
}

// The word after a valued option is taken as its value even when it starts with '-', so negative
// numbers reach overrides as typed and are not counted as inputs.
TEST(ParseCommandLine, ValuesThatLookLikeShortOptions) {
  const fwrun::Options o = parsed({"a.png", "--blur", "-5", "--strength", "-0.5"});
  EXPECT_EQ(o.overrides.at("blur"), "-5");
  EXPECT_EQ(o.overrides.at("strength"), "-0.5");
  EXPECT_EQ(o.inputs, std::vector<fs::path>{"a.png"});
}

// overrides maps each option name to its last accepted text. Choices are stored lowercased
// ('SCHARR' becomes 'scharr'), numbers keep their spelling ('1e3', not 1000), and a flag stores
// '1' while its --no- form stores '0'. A later value replaces an earlier one, so '4.0' then '5'
// stores '5'.
TEST(ParseCommandLine, OverridesStoreTheLastValidatedText) {
  const fwrun::Options o = parsed({"a.png", "--filter", "SCHARR", "--level", "4.0", "--level=5",
                                   "--gutter", "--no-gutter", "--invert-r", "--blur", "1e3"});
  EXPECT_EQ(o.overrides, (std::map<std::string, std::string>{{"filter", "scharr"},
                                                             {"level", "5"},
                                                             {"gutter", "0"},
                                                             {"invert-r", "1"},
                                                             {"blur", "1e3"}}));
}

// Map words become indexes: normal 0, ao 1, spec 2, disp 3. The list keeps the first-seen order
// and drops repeats, so 'ao,normal,ao' gives {1, 0}. --format TGA gives 1 and sets formatGiven.
TEST(ParseCommandLine, MapsFormatAndNames) {
  fwrun::Options o = parsed({"a.png", "--maps", "ao,normal,ao", "--format", "TGA"});
  EXPECT_EQ(o.maps, (std::vector<int>{1, 0}));
  EXPECT_EQ(o.format, 1);
  EXPECT_TRUE(o.formatGiven);

  // --extras is given because spec under the default style would otherwise be refused.
  o = parsed({"a.png", "--extras", "x", "--maps", "SPEC,Displacement,specular"});
  EXPECT_EQ(o.maps, (std::vector<int>{2, 3}));
  EXPECT_FALSE(o.formatGiven);

  // A second --maps replaces the first list instead of adding to it.
  o = parsed({"a.png", "--maps", "disp", "--maps", "normal"});
  EXPECT_EQ(o.maps, std::vector<int>{0});

  // --name splits at the first '=', so 'ao=x=y' keeps 'x=y' as the pattern. The map word ignores
  // case, maps not named keep their default patterns, and with the style off --maps spec needs no
  // --extras.
  o = parsed(
      {"a.png", "--no-hexrally", "--name", "ao=x=y", "--name=Disp={stem}-d", "--maps", "spec"});
  EXPECT_EQ(o.names.ao, "x=y");
  EXPECT_EQ(o.names.displacement, "{stem}-d");
  EXPECT_EQ(o.names.normal, "{stem}_normal");
  EXPECT_EQ(o.names.specular, "{stem}_specular");
  EXPECT_TRUE(o.namesGiven);
  EXPECT_EQ(o.hexrally, false);

  // Dots inside a plain name are no folder.
  o = parsed({"a.png", "--no-hexrally", "--name", "normal=..{stem}..n"});
  EXPECT_EQ(o.names.normal, "..{stem}..n");
}

// --help, -h, -? and --version return Options without the final checks. So no input is needed, and
// a --name that the default style would refuse passes.
TEST(ParseCommandLine, HelpAndVersionSkipTheFinalChecks) {
  EXPECT_TRUE(parsed({"--help"}).help);
  EXPECT_TRUE(parsed({"-h"}).help);
  EXPECT_TRUE(parsed({"-?"}).help);
  EXPECT_TRUE(parsed({"--version"}).version);
  const fwrun::Options o = parsed({"--version", "--name", "ao=x", "--help"});
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(o.version);
}

// Only the last of --hexrally and --no-hexrally counts, and --name is checked against that final
// style, not the style in force when --name was read.
TEST(ParseCommandLine, TheLastStyleSwitchWins) {
  const fwrun::Options off = parsed({"a.png", "--hexrally", "--no-hexrally", "--name", "ao=x"});
  EXPECT_EQ(off.hexrally, false);
  EXPECT_EQ(errorOf({"a.png", "--no-hexrally", "--hexrally", "--name", "ao=x"}),
            "--name only applies with Hexrally style off (use --no-hexrally): under Hexrally style "
            "the names are fixed (<stem>_N, <stem>_AO, ...)");
}

// With --preset and no style switch, the combination check is not made at parse time, so spec
// without --extras and --name both pass. An explicit --hexrally brings the check back even with a
// preset.
TEST(ParseCommandLine, APresetDefersTheCombinationCheck) {
  EXPECT_NO_FATAL_FAILURE(
      parsed({"a.png", "--preset", "p.json", "--maps", "spec", "--name", "normal=n"}));
  EXPECT_EQ(errorOf({"a.png", "--preset", "p.json", "--hexrally", "--maps", "spec"}),
            "--maps spec/disp under Hexrally style needs --extras <dir>: _S and _D are never "
            "written into the game's Art folder");
}

// A folder is refused for --ao even when it is the only input. A path that does not exist is not
// refused, and --ao is stored as given.
TEST(ParseCommandLine, BakedAoNeedsOneInputThatIsNoFolder) {
  const fs::path folder = fs::path(testing::TempDir()) / "cli_options_ao_folder";
  fs::create_directories(folder);
  EXPECT_EQ(errorOf({"--in", folder.string(), "--ao", "baked.png"}),
            "--ao needs exactly one input file; for a folder of textures use --ao-dir <dir>");
  const fs::path missing = folder / "does-not-exist.png";
  EXPECT_EQ(parsed({"--in", missing.string(), "--ao", "baked.png"}).ao, fs::path("baked.png"));
  fs::remove_all(folder);
}

// Random argument lists from the parser's own words never throw, and every
// refusal carries a text.
TEST(ParseCommandLine, NeverThrows) {
  // The words mix valid options, bad values, empty and '=' texts, and bytes that are not UTF-8, so
  // random lists reach many refusal paths.
  const std::vector<std::string> words = {"--in",
                                          "--out",
                                          "--out=",
                                          "--maps",
                                          "ao,,spec",
                                          "--format",
                                          "TgA",
                                          "--name",
                                          "ao=",
                                          "normal={stem}",
                                          "--strength",
                                          "inf",
                                          "-5",
                                          "1e3",
                                          "--blur",
                                          "--no-gutter",
                                          "--gutter=",
                                          "--filter",
                                          "SOBEL",
                                          "--",
                                          "-",
                                          "",
                                          "-?",
                                          "--help",
                                          "--ao",
                                          "x.png",
                                          "--preset",
                                          "=",
                                          "--no-",
                                          "--no-hexrally",
                                          "--hexrally=0",
                                          "a\xff",
                                          "--spec-falloff",
                                          "--version"};
  // The fixed seed makes every run draw the same 3000 lists of zero to eight words, so a failure
  // reproduces.
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
  std::uniform_int_distribution<int> length(0, 8);
  for (int round = 0; round < 3000; ++round) {
    Args args;
    for (int n = length(random); n > 0; --n) args.push_back(words[pick(random)]);
    fwrun::ParseResult result;
    ASSERT_NO_THROW(result = fwrun::parseCommandLine(args));
    if (const std::string* error = std::get_if<std::string>(&result)) {
      EXPECT_FALSE(error->empty());
    }
  }
}

// checkOptionCombination takes the style as its own argument. With the style off, given names and
// spec/disp maps pass, and with it on they are refused. With names not given and --extras set, the
// spec/disp maps pass under the style.
TEST(CheckOptionCombination, NothingIsRefusedWithTheStyleOff) {
  fwrun::Options o;
  o.namesGiven = true;
  o.maps = {2, 3};
  EXPECT_FALSE(fwrun::checkOptionCombination(o, false).has_value());
  EXPECT_TRUE(fwrun::checkOptionCombination(o, true).has_value());
  o.namesGiven = false;
  o.extras = fs::path("x");
  EXPECT_FALSE(fwrun::checkOptionCombination(o, true).has_value());
}

// parseMapName accepts the short and long word for each map in any case. It rejects an empty text,
// the abbreviation 'n' and a plural.
TEST(ParseMapName, WordsAndKinds) {
  EXPECT_EQ(fwrun::parseMapName("Normal"), 0);
  EXPECT_EQ(fwrun::parseMapName("AO"), 1);
  EXPECT_EQ(fwrun::parseMapName("spec"), 2);
  EXPECT_EQ(fwrun::parseMapName("SPECULAR"), 2);
  EXPECT_EQ(fwrun::parseMapName("disp"), 3);
  EXPECT_EQ(fwrun::parseMapName("displacement"), 3);
  EXPECT_FALSE(fwrun::parseMapName("").has_value());
  EXPECT_FALSE(fwrun::parseMapName("n").has_value());
  EXPECT_FALSE(fwrun::parseMapName("normals").has_value());
}

}  // namespace
