#pragma once
// Music files: NSF (a 128-byte header, then the program and its music data) and NSFe (the same
// facts in tagged chunks, with titles and times for each track). The console plays them on a
// player board of its own (console/music_player.h).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Console {

struct Music_File {
  bool nsfe = false;
  int version = 1;           // NSF header byte 5 (2: NSF2); 1 for NSFe
  int track_count = 1;       // 1 to 255
  int first_track = 0;       // the track to start with, 0-based
  uint16_t load = 0x8000;    // where the data goes (for a banked file, only its low 12 bits count)
  uint16_t init = 0x8000;    // called with A = track (0-based), X = 0 NTSC or 1 PAL
  uint16_t play = 0x8000;    // called at the play rate
  std::string title, artist, copyright, ripper;
  // Microseconds between two PLAY calls (0 in a file: the console's frame rate).
  uint16_t ntsc_us = 16639;
  uint16_t pal_us = 19997;
  uint16_t dendy_us = 0;     // NSFe's RATE only; 0: as PAL
  std::array<uint8_t, 8> banks{};  // $5FF8-$5FFF at the start of each track
  bool banked = false;       // a bank byte is not zero: the data is switched in 4 KiB banks
  bool pal = false;          // written for the PAL console
  bool dual = false;         // plays on either
  uint8_t chips = 0;         // the sound chips it uses, bits as in Chip
  std::vector<uint8_t> data; // the program and music data
  // NSFe (and NSF2 metadata): each track's title, length and fade in milliseconds (-1: not
  // given), and the playlist (tracks in playing order; empty: all, in order).
  std::vector<std::string> track_titles;
  std::vector<int32_t> track_ms;
  std::vector<int32_t> fade_ms;
  std::vector<uint8_t> playlist;

  enum Chip : uint8_t { Vrc6 = 0x01, Vrc7 = 0x02, Fds = 0x04, Mmc5 = 0x08, N163 = 0x10, S5b = 0x20 };

  // The track's title when the file names it, else "".
  std::string Track_Title(int track) const;
  // The track `step` places from `track` in playing order (the playlist's, when the file gives
  // one and it holds the track; else by number), wrapping around.
  int Step_Track(int track, int step) const;
};

// The most bytes of data a file may carry: 256 banks of 4 KiB (the bank registers' reach).
constexpr size_t Largest_Music_Data = 256 * 4096;

// Whether the bytes start as an NSF or NSFe file.
bool Is_Music_File(std::span<const uint8_t> file);

// Parses a whole music file. Refuses (false, with a message for the user) a truncated header, a
// chunk running past the end, a file without INFO or DATA, a mandatory chunk not known here, or an
// address or count that cannot be played; never reads past the file.
bool Parse_Music_File(std::span<const uint8_t> file, Music_File& music, std::string& message);

}  // namespace Console
