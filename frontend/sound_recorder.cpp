#include "frontend/sound_recorder.h"

#include "frontend/sound_controls.h"

namespace Sound {

bool Wav_Recorder::Open(const std::string& path, Console::Apu& unit, std::string& reason)
{
    path_ = path;
    failed_ = false;
    if (!wav_.Open(path, Wav_Sample_Rate)) {
        reason = "cannot write " + path;
        return false;
    }
    unit.Set_Sample_Rate(Wav_Sample_Rate);
    unit.Set_Rate_Adjust(1.0);
    Apply_Settings(unit);
    // Made before the recording began: not this run's sound.
    unit.Set_Output_Enabled(true);
    int16_t discard[1024];
    while (unit.Take_Samples(discard, std::size(discard)) > 0) {
    }
    return true;
}

void Wav_Recorder::Frame(Console::Apu& unit)
{
    int16_t chunk[2048];
    size_t taken = 0;
    while ((taken = unit.Take_Samples(chunk, std::size(chunk))) > 0)
        if (!wav_.Write(chunk, taken)) failed_ = true;
}

bool Wav_Recorder::Close(std::string& reason)
{
    if (!wav_.Close() || failed_) {
        reason = "cannot write " + path_;
        return false;
    }
    return true;
}

void Silence(Console::Apu& unit) { unit.Set_Output_Enabled(false); }

}  // namespace Sound
