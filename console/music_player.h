#pragma once
// The board a music file plays on: the file's program and data behind the NSF bank registers
// ($5FF8-$5FFF, 4 KiB banks) or at its load address, 8 KiB of RAM at $6000-$7FFF, the sound chips
// the file names, and a small program of the player's own at $4100 (with the reset, NMI and IRQ
// vectors) that clears the memory and the audio unit, calls INIT with the track and the timing,
// then calls PLAY whenever the board's timer says the play period (the file's microseconds at the
// console's clock) has passed.
#include <cstdint>
#include <memory>
#include <string>

#include "console/board.h"
#include "console/music_file.h"

namespace Console {

class Music_Player {
 public:
  virtual ~Music_Player() = default;
  virtual const Music_File& File() const = 0;
  virtual int Track() const = 0;  // 0-based
  // Chooses the track (0-based, taken modulo the track count) and puts the board back to where a
  // track starts; the console's power-on or reset then plays it.
  virtual void Select_Track(int track) = 0;
  // PLAY calls since the track started, and the time they stand for (calls times the period).
  virtual uint64_t Play_Calls() const = 0;
  virtual double Seconds_Played() const = 0;
};

// The board for a parsed music file.
std::unique_ptr<Board> Make_Music_Player(const Music_File& music);

}  // namespace Console
