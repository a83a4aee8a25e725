#pragma once
// The runner's sound: every frame's samples of the full console's audio unit written to a 16-bit
// mono WAV file at 48,000 Hz. They are the samples the window queues, with the settings' defaults
// (every channel, full volume) and without the window's rate control (ratio 1).
#include <cstdint>
#include <string>

#include "console/apu.h"
#include "console/wav_writer.h"

namespace Sound {

constexpr int Wav_Sample_Rate = 48000;

class Wav_Recorder {
public:
    // Creates the file and sets the unit's output up as the window has it; false with a reason.
    bool Open(const std::string& path, Console::Apu& unit, std::string& reason);
    // Once per emulated frame: writes what the unit made.
    void Frame(Console::Apu& unit);
    // Writes the header's sizes; false with a reason when any write failed.
    bool Close(std::string& reason);
    uint64_t Samples() const { return wav_.Samples_Written(); }

private:
    Console::Wav_Writer wav_;
    std::string path_;
    bool failed_ = false;
};

// --sound off: the unit makes no samples at all (the chip itself still runs).
void Silence(Console::Apu& unit);

}  // namespace Sound
