#pragma once
// A cartridge board of the full console: the program and character memories, the work RAM, the
// mapper's registers and the name-table mirroring, behind one small interface so that the console's
// processor and picture unit never know which board is plugged in.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "console/region.h"
#include "console/state_io.h"

namespace Console {

class Apu;
class Music_Player;

enum class Mirroring : uint8_t { Horizontal, Vertical, Single_Low, Single_High, Four_Screen };

// What a cartridge file holds, from its iNES or NES 2.0 header.
struct Cartridge_Image {
  int mapper = 0;                       // mapper number (NES 2.0: 12 bits)
  int submapper = 0;                    // NES 2.0 only
  Mirroring mirroring = Mirroring::Horizontal;  // from header byte 6 (bit 3: four screens)
  bool vertical_bit = false;            // header byte 6 bit 0 as written (some boards read it with bit 3)
  bool battery = false;                 // work RAM kept across runs
  bool nes2 = false;                    // the header is NES 2.0
  // The timing the header names: NES 2.0 byte 12 (0 NTSC, 1 PAL, 2 either, 3 Dendy), iNES byte 9
  // bit 0 (PAL); NTSC when it names none or either.
  Region region = Region::Ntsc;
  std::vector<uint8_t> trainer;         // 512 bytes for $7000-$71FF, or empty
  std::vector<uint8_t> prg;             // program ROM
  std::vector<uint8_t> chr;             // character ROM; empty when the board has character RAM
  size_t chr_ram_size = 0;              // character RAM bytes (8 KiB when chr is empty)
  size_t prg_ram_size = 8192;           // work RAM bytes at $6000-$7FFF (volatile + battery)
};

// What the player chooses for cartridges whose header cannot say (iNES 1.0 files).
struct Board_Choices {
  bool old_mmc3_irq = false;  // mapper 4 runs as NES 2.0 submapper 4: the MMC3's older interrupt
};

// Parses a whole cartridge file. Refuses (false, with a message for the user) a file without the
// signature, or whose header asks for more data than the file holds; never reads past the file.
bool Parse_Cartridge(std::span<const uint8_t> file, Cartridge_Image& image, std::string& message);

class Board {
 public:
  virtual ~Board() = default;

  // Processor side, $4020-$FFFF. open_bus is what the data bus holds; a read of an address the
  // board does not drive returns it.
  virtual uint8_t Cpu_Read(uint16_t address, uint8_t open_bus) = 0;
  // What a read would give, without what a read does (tools look at memory this way): boards whose
  // reads have effects (an auto-incrementing port, an acknowledged interrupt) answer it themselves.
  virtual uint8_t Cpu_Peek(uint16_t address, uint8_t open_bus) { return Cpu_Read(address, open_bus); }
  // True while the board's program-ROM reads ($8000-$FFFF) have effects (the MMC5's PCM read
  // mode): every such read then reaches Cpu_Read, after Run_To_Cycle when the board counts cycles.
  // It changes only on a write to the cartridge space.
  virtual bool Watches_Rom_Reads() const { return false; }
  // cycle is the processor's cycle count, so a board can see writes on consecutive cycles.
  virtual void Cpu_Write(uint16_t address, uint8_t value, uint64_t cycle) = 0;

  // Picture side, $0000-$3EFF: pattern tables and name tables (the board owns the console's 2 KiB of
  // name-table memory and decides the mirroring). Palette memory is the picture unit's own.
  virtual uint8_t Ppu_Read(uint16_t address) = 0;
  virtual void Ppu_Write(uint16_t address, uint8_t value) = 0;

  // Boards that watch the picture unit's address bus (the scan-line counter watches A12) return
  // true here; the picture unit then reports every address it puts on its bus, with its dot clock
  // (dots since power-on), fetches and $2006/$2007 accesses alike.
  virtual bool Watches_Ppu_Address() const { return false; }
  virtual void Ppu_Address(uint16_t address, uint64_t dot) {}
  // A watching board that reacts only to the changes of A12 (each rise and fall with its dot), and
  // whose interrupt line moves only at a rise (or at a processor access), returns true: the picture
  // unit then reports only the addresses where A12 changes, and the console catches the picture unit
  // up for the line only as a fetch with A12 high comes near.
  virtual bool Watches_A12_Only() const { return false; }
  // For such a board: how many more of its counted A12 rises leave its interrupt line as it is (0:
  // the next one may change it; a large number: none will until the processor writes to it). A
  // rise it counts comes after A12 was low for more than four dots (so not the short lows between
  // two sprite fetches).
  virtual int Quiet_A12_Rises() const { return 0; }

  // The picture side's memory as 1 KiB pages for a picture unit that reads it directly: pages[i]
  // holds $0000 + 1 KiB * i for i = 0..15 ($3000-$3FFF mirror the name tables). A board returns
  // false (the default) unless its Ppu_Read is nothing but a read of these pages; they stay valid
  // until the board is next written by the processor, reset or loaded from a state.
  virtual bool Ppu_Pages(const uint8_t* pages[16]) const { return false; }

  // Boards whose banks follow what the picture unit reads (the MMC2/MMC4 latches) return true here;
  // the picture unit then calls After_Ppu_Fetch after each read it makes while rendering (name
  // table, attribute, pattern; and the name-table fetches whose byte it does not use), in the order
  // made, with the address read and what the fetch was for (the name-table fetches of the sprite
  // stretch count as Sprite), and after each $2007 read (Register). The read's byte comes from the
  // banks as they were before the call.
  enum class Ppu_Fetch : uint8_t { Background, Sprite, Register };
  virtual bool Sees_Ppu_Fetches() const { return false; }
  virtual void After_Ppu_Fetch(uint16_t address, Ppu_Fetch kind) {}

  // Boards with a counter driven by the processor clock (the VRC interrupt) return true here; the
  // console then brings them up to its cycle count before reading their interrupt line or their
  // registers. A board also gets the count with each write, and counts up to it before the write
  // takes effect.
  virtual bool Counts_Cpu_Cycles() const { return false; }
  virtual void Run_To_Cycle(uint64_t cycle) {}

  // The board's interrupt request line (active while true).
  virtual bool Irq() const { return false; }

  // Boards that watch the processor's writes to the picture unit's registers ($2000-$3FFF; MMC5
  // follows the sprite size and rendering that way) return true and see each write, after it.
  virtual bool Watches_Ppu_Registers() const { return false; }
  virtual void Ppu_Register_Written(uint16_t address, uint8_t value) {}
  // A board with a sound chip plugs it into the console's audio unit (Apu::Set_Expansion).
  virtual void Connect_Sound(Apu& apu) {}

  virtual void Reset() {}  // the console's reset button

  // A music file's player board answers here (console/music_player.h); cartridges return nullptr.
  virtual Music_Player* Music() { return nullptr; }
  // The console's timing, told when the console is built and whenever it changes.
  virtual void Set_Console_Region(Region region) {}

  // Battery-backed work RAM (empty when the cartridge has no battery), and whether it changed since
  // the last Clear_Battery_Changed, for saving a few seconds after the last change.
  virtual std::span<uint8_t> Battery_Ram() { return {}; }
  virtual bool Battery_Changed() const { return false; }
  virtual void Clear_Battery_Changed() {}
  // The name-table memory the board holds (the console's 2 KiB, or the cartridge's four screens).
  virtual std::span<uint8_t> Name_Table_Ram() { return {}; }

  // Everything that decides what the board does next: registers, RAMs, counters.
  virtual void Save_State(State_Writer& out) const = 0;
  virtual void Load_State(State_Reader& in) = 0;
};

// The board for an image; nullptr with a message naming the mapper number when it is not supported.
std::unique_ptr<Board> Make_Board(const Cartridge_Image& image, std::string& message);

}  // namespace Console
