// Input: the text of an input movie. The reader must refuse or accept it without crashing, in time
// linear in its size; an accepted movie written out again reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/movie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Movie::Movie_File movie;
    std::string reason;
    if (!Movie::Decode(text, movie, reason)) {
        if (reason.empty()) std::abort();
        return 0;
    }
    Movie::Movie_File again;
    if (!Movie::Decode(Movie::Encode(movie), again, reason)) std::abort();
    if (again.Runs.size() != movie.Runs.size() || again.Start_State != movie.Start_State ||
        Movie::Total_Frames(again) != Movie::Total_Frames(movie))
        std::abort();
    for (size_t i = 0; i < movie.Runs.size(); ++i)
        if (again.Runs[i].Frames != movie.Runs[i].Frames || again.Runs[i].Pad[0] != movie.Runs[i].Pad[0] ||
            again.Runs[i].Pad[1] != movie.Runs[i].Pad[1])
            std::abort();
    const long total = Movie::Total_Frames(movie);
    for (long f : {0L, total / 2, total - 1, total}) (void)Movie::Buttons_At(movie, f);
    return 0;
}
