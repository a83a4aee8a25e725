// Input: the bytes of a cartridge file, loaded into the full console and run for a few frames.
// An input that is not a cartridge the console takes is also tried as the program of a made-up
// cartridge for one of the supported boards, so random code writes every board's registers; the
// last bytes of the input are written to the board's registers directly between frames. Music
// files (NSF, NSFe) play on the player board, and an input is also tried as a made-up NSF whose
// header takes its sound chips, banks and addresses from the input, the input its data; a track
// chosen from the input is started once.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "console/machine.h"
#include "console/music_player.h"

namespace {

constexpr int Frames_Per_Input = 3;
constexpr int Boards[] = {0, 1, 2, 3, 4, 7, 5, 19, 24, 26, 69};

void Run(Console::Machine& machine, const uint8_t* data, size_t size) {
  // Register writes from the input's last 3 x 8 bytes: address high, address low, value.
  const size_t script = size >= 24 ? 24 : size - size % 3;
  const uint8_t* writes = data + size - script;
  for (int frame = 0; frame < Frames_Per_Input; ++frame) {
    machine.Set_Buttons(frame & 1, static_cast<uint8_t>(size > 0 ? data[frame % size] : 0));
    machine.Run_Frame();
    for (size_t i = 0; i + 2 < script; i += 3) {
      const uint16_t address = static_cast<uint16_t>(0x4020 + ((writes[i] << 8 | writes[i + 1]) % 0xBFE0));
      machine.Cartridge().Cpu_Write(address, writes[i + 2], machine.Cycles());
    }
  }
  if (Console::Music_Player* player = machine.Cartridge().Music(); player && size > 0) {
    player->Select_Track(data[size - 1]);
    machine.Power_On();
    machine.Run_Frame();
  }
  const std::vector<uint8_t> state = machine.Save_State();
  if (!machine.Load_State(state)) std::abort();
  (void)machine.Picture();
  (void)machine.Jammed();
}

// A cartridge file of board `mapper` whose program ROM (32 KiB) and character memory repeat the
// input; the vectors point into the program.
std::vector<uint8_t> Made_Up_Cartridge(const uint8_t* data, size_t size) {
  const int mapper = Boards[data[0] % std::size(Boards)];
  const bool chr_ram = data[0] & 0x40;
  std::vector<uint8_t> file = {'N', 'E', 'S', 0x1A, 2, static_cast<uint8_t>(chr_ram ? 0 : 1),
                               static_cast<uint8_t>((mapper & 0x0F) << 4 | (data[0] >> 7)),
                               static_cast<uint8_t>(mapper & 0xF0), 0, 0, 0, 0, 0, 0, 0, 0};
  const size_t body = 0x8000 + (chr_ram ? 0 : 0x2000);
  for (size_t i = 0; i < body; ++i) file.push_back(data[i % size]);
  return file;
}

// An NSF whose sound chips (VRC6, VRC7, MMC5, N163, 5B; never the disk system's), banks, load,
// init and play addresses come from the input's first bytes, and whose data is the input.
std::vector<uint8_t> Made_Up_Music(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(0x80, 0);
  const char magic[] = {'N', 'E', 'S', 'M', 0x1A, 1, 4, 1};
  std::copy(std::begin(magic), std::end(magic), file.begin());
  const auto at = [&](size_t i) { return data[i % size]; };
  const uint8_t addresses[6] = {at(1), static_cast<uint8_t>(0x80 | at(2)), at(3), static_cast<uint8_t>(0x80 | at(4)),
                                at(5), static_cast<uint8_t>(0x80 | at(6))};
  std::copy(std::begin(addresses), std::end(addresses), file.begin() + 8);
  file[0x6E] = at(7);
  file[0x6F] = at(8) & 0x7F;
  for (int i = 0; i < 8; ++i) file[0x70 + i] = (at(9) & 1) ? at(10 + i) : 0;
  file[0x7A] = at(18) & 3;
  file[0x7B] = at(0) & 0x3B;
  file.insert(file.end(), data, data + size);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string message;
  auto machine = Console::Machine::Create({data, size}, message);
  if (machine) {
    Run(*machine, data, size);
    return 0;
  }
  if (message.empty()) std::abort();  // a refusal always says why
  if (size == 0) return 0;
  const std::vector<uint8_t> file = Made_Up_Cartridge(data, size);
  machine = Console::Machine::Create(file, message);
  if (machine) Run(*machine, data, size);
  machine = Console::Machine::Create(Made_Up_Music(data, size), message);
  if (!machine) std::abort();  // every such header is one the player takes
  Run(*machine, data, size);
  return 0;
}
