#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/machine.h"
#include "fuzz/fuzz_backend.h"

namespace Fuzz {

namespace {

bool Byte(int value) { return value >= 0 && value <= 255; }

template <size_t N>
bool All_Bytes(const int16_t (&cells)[N])
{
    for (int16_t cell : cells)
        if (!Byte(cell)) return false;
    return true;
}

}  // namespace

void Check_Machine_Invariants()
{
    using namespace CPU6502;
    using namespace NES_Hardware;
    bool ok = Byte(AC) && Byte(XR) && Byte(YR) && Byte(SP) && Byte(Sprite_Address) && All_Bytes(Cpu_Memory) &&
              All_Bytes(Video_Memory) && All_Bytes(Sprite_Memory) && Cpu_Memory[65536] == 0;
    for (int16_t flag : {Flag_N, Flag_V, Flag_B, Flag_D, Flag_I, Flag_Z, Flag_C})
        ok = ok && (flag == True16 || flag == False16);
    if (!ok) std::abort();
}

std::string Make_Scratch_Folder(const char* name)
{
    static std::string made;
    if (!made.empty()) std::abort();  // one folder per process
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(base) + "/kestrano-fuzz-" + name + "-XXXXXX";
        if (access(base, W_OK) == 0 && mkdtemp(pattern.data())) {
            made = pattern;
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(made, ignored);
            });
            return made;
        }
    }
    std::abort();
}

}  // namespace Fuzz
