// Times a folder search for missing textures over a tree of 3000 files:
// 5 top folders of 10 sub-folders each, 60 image and palette files per
// sub-folder, searched for 20 texture names that several folders hold.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "game/texture_folder.h"

namespace {

namespace fs = std::filesystem;

// The tree, made once and removed at exit.
class SearchTree {
 public:
  SearchTree()
      : root_(fs::temp_directory_path() / ("brindlemoor-bench-" + std::to_string(::getpid()))) {
    const char* extensions[] = {"png", "TGA", "raw", "act"};
    for (int top = 0; top < 5; ++top)
      for (int sub = 0; sub < 10; ++sub) {
        const fs::path folder =
            root_ / ("Top" + std::to_string(top)) / ("sub" + std::to_string(sub));
        fs::create_directories(folder);
        for (int file = 0; file < 60; ++file)
          std::ofstream(folder / ("tex" + std::to_string((file + sub) % 45) + "_" +
                                  std::to_string(file) + "." + extensions[file % 4]));
      }
  }
  ~SearchTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

void BM_IndexTextureFolder(benchmark::State& state) {
  static const SearchTree tree;
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i)
    names.push_back("TEX" + std::to_string(i) + "_" + std::to_string(i) + ".RAW");
  size_t found = 0;
  for (auto _ : state) {
    const fy::FolderTextureIndex index = fy::indexTextureFolder(tree.root(), names);
    found = index.files.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["entries"] = static_cast<double>(found);
}
BENCHMARK(BM_IndexTextureFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
