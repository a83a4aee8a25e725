// Cartridge path resolution through folders whose every level has an exact entry
// and a case variant (two links to the folder itself, d and D): the cost of one
// name of the given number of levels whose file is missing, and of one whose file
// is there under another case.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cartridge/binary_file.h"

namespace {

namespace fs = std::filesystem;

const std::string& Loop_Folder()
{
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "kestrano-bench-paths-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        fs::create_directory_symlink(".", fs::path(pattern) / "d");
        fs::create_directory_symlink(".", fs::path(pattern) / "D");
        std::ofstream(fs::path(pattern) / "x.nes") << "NES\x1a";
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(Loop_Folder(), ignored);
        });
        return pattern;
    }();
    return folder;
}

std::string Levels(int64_t count, const std::string& file)
{
    std::string name = Loop_Folder();
    for (int64_t i = 0; i < count; ++i) name += "/d";
    return name + "/" + file;
}

void BM_Resolve_Missing_File(benchmark::State& state)
{
    const std::string name = Levels(state.range(0), "missing.nes");
    for (auto _ : state) benchmark::DoNotOptimize(Declaraciones::Resolve_Path(name));
}
BENCHMARK(BM_Resolve_Missing_File)->Arg(5)->Arg(10)->Arg(20)->Arg(30);

void BM_Resolve_Other_Case(benchmark::State& state)
{
    const std::string name = Levels(state.range(0), "X.NES");
    for (auto _ : state) benchmark::DoNotOptimize(Declaraciones::Resolve_Path(name));
}
BENCHMARK(BM_Resolve_Other_Case)->Arg(5)->Arg(10)->Arg(20)->Arg(30);

}  // namespace
