// The music file's player board (see console/music_player.h).
//   $4100-$4151: the player's program    $41F0: the track (read)   $41F1: 0 NTSC, 1 PAL (read)
//   $41F2: write: INIT returned, the play timer starts; read: bit 7 while a play period has passed
//   $41F3: write: the play period is taken      $5FF8-$5FFF: the eight 4 KiB banks at $8000-$FFFF
//   $6000-$7FFF: RAM    MMC5: $5205/$5206 multiplier, $5C00-$5FF5 its 1 KiB of RAM
//   $FFFA-$FFFF: the player's vectors (over whatever the file holds there)
#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

#include "console/apu.h"
#include "console/boards/board_state.h"
#include "console/boards/sound_chip.h"
#include "console/music_player.h"

namespace Console {

namespace {

constexpr uint16_t Program_Base = 0x4100;
constexpr uint16_t Track_Register = 0x41F0;
constexpr uint16_t Region_Register = 0x41F1;
constexpr uint16_t Timer_Register = 0x41F2;
constexpr uint16_t Acknowledge_Register = 0x41F3;
constexpr uint8_t Play_Due = 0x80;
constexpr size_t Bank_Size = 4096;

// The player's program at $4100. Offsets of the two addresses filled from the file.
constexpr size_t Init_Operand = 0x3E;
constexpr size_t Play_Operand = 0x4C;
constexpr uint16_t Rti_Address = 0x4151;
constexpr uint8_t Program[] = {
    0x78,              // $4100 SEI
    0xD8,              //       CLD
    0xA2, 0xFF,        //       LDX #$FF
    0x9A,              //       TXS
    0xA9, 0x00,        //       LDA #0
    0xAA,              //       TAX
    0x9D, 0x00, 0x00,  // $4108 STA $0000,X   (the console's RAM, a page at a time)
    0x9D, 0x00, 0x01,  //       STA $0100,X
    0x9D, 0x00, 0x02,  //       STA $0200,X
    0x9D, 0x00, 0x03,  //       STA $0300,X
    0x9D, 0x00, 0x04,  //       STA $0400,X
    0x9D, 0x00, 0x05,  //       STA $0500,X
    0x9D, 0x00, 0x06,  //       STA $0600,X
    0x9D, 0x00, 0x07,  //       STA $0700,X
    0xE8,              //       INX
    0xD0, 0xE5,        //       BNE $4108
    0xA2, 0x13,        //       LDX #$13
    0x9D, 0x00, 0x40,  // $4125 STA $4000,X   ($4000-$4013 = 0)
    0xCA,              //       DEX
    0x10, 0xFA,        //       BPL $4125
    0xA9, 0x0F,        //       LDA #$0F
    0x8D, 0x15, 0x40,  //       STA $4015     (the four channels on)
    0xA9, 0x40,        //       LDA #$40
    0x8D, 0x17, 0x40,  //       STA $4017     (four steps, no frame interrupt)
    0xAD, 0xF0, 0x41,  //       LDA $41F0     (A = the track)
    0xAE, 0xF1, 0x41,  //       LDX $41F1     (X = the timing)
    0xA0, 0x00,        //       LDY #0
    0x20, 0x00, 0x00,  // $413D JSR INIT
    0x8D, 0xF2, 0x41,  //       STA $41F2     (the timer starts)
    0x2C, 0xF2, 0x41,  // $4143 BIT $41F2
    0x10, 0xFB,        //       BPL $4143
    0x8D, 0xF3, 0x41,  //       STA $41F3
    0x20, 0x00, 0x00,  // $414B JSR PLAY
    0x4C, 0x43, 0x41,  //       JMP $4143
    0x40,              // $4151 RTI          (NMI and IRQ)
};
static_assert(Program[Init_Operand - 1] == 0x20 && Program[Play_Operand - 1] == 0x20);
static_assert(Program_Base + sizeof Program - 1 == Rti_Address);

// A play period in processor cycles as a fraction: microseconds * numerator / denominator, from
// the processor's clock (NTSC 39,375,000 / 22 Hz, PAL 53,203,425 / 32, Dendy 53,203,425 / 30).
struct Cycles_Per_Microsecond {
  uint64_t numerator, denominator;
};
constexpr Cycles_Per_Microsecond Clock_Of(Region region) {
  switch (region) {
    case Region::Pal: return {2128137, 1280000};
    case Region::Dendy: return {2128137, 1200000};
    default: return {315, 176};
  }
}

// A file's period of 0 means the console's frame rate.
constexpr uint16_t Default_Ntsc_Us = 16639;
constexpr uint16_t Default_Pal_Us = 19997;

class Player : public Board, public Music_Player, public Expansion_Sound {
 public:
  explicit Player(const Music_File& music) : music_(music) {
    // A banked file's data starts at its load address's offset within its first bank; an unbanked
    // one is placed at its load address, and what lies beyond $FFFF is never seen.
    const size_t padding = music_.banked ? (music_.load & 0x0FFF) : (music_.load - 0x8000u);
    std::vector<uint8_t> rom(padding, 0);
    rom.insert(rom.end(), music_.data.begin(), music_.data.end());
    if (!music_.banked) rom.resize(8 * Bank_Size, 0);
    rom.resize((rom.size() + Bank_Size - 1) / Bank_Size * Bank_Size, 0);
    rom_ = std::move(rom);
    bank_count_ = static_cast<uint32_t>(rom_.size() / Bank_Size);
    std::memcpy(program_, Program, sizeof Program);
    program_[Init_Operand] = static_cast<uint8_t>(music_.init);
    program_[Init_Operand + 1] = static_cast<uint8_t>(music_.init >> 8);
    program_[Play_Operand] = static_cast<uint8_t>(music_.play);
    program_[Play_Operand + 1] = static_cast<uint8_t>(music_.play >> 8);
    if (music_.chips & Music_File::Vrc6) chips_.push_back(Make_Vrc6_Sound());
    if (music_.chips & Music_File::Mmc5) chips_.push_back(Make_Mmc5_Sound());
    if (music_.chips & Music_File::N163) chips_.push_back(Make_N163_Sound());
    if (music_.chips & Music_File::S5b) chips_.push_back(Make_S5b_Sound());
    track_ = music_.first_track;
    Start_Track();
  }

  // Processor side.
  uint8_t Cpu_Read(uint16_t address, uint8_t open_bus) override {
    if (address >= 0x8000) {
      if (address >= 0xFFFA) return Vector_Byte(address);
      return rom_[Bank_Offset(address >> 12 & 7) + (address & 0x0FFF)];
    }
    if (address >= 0x6000) return ram_[address - 0x6000];
    if (address >= Program_Base && address < Program_Base + sizeof Program) return program_[address - Program_Base];
    switch (address) {
      case Track_Register: return static_cast<uint8_t>(track_);
      case Region_Register: return region_ == Region::Pal ? 1 : 0;
      case Timer_Register: return tick_due_ ? Play_Due : 0;
    }
    if (music_.chips & Music_File::Mmc5) {
      if (address >= 0x5C00 && address <= 0x5FF5) return ex_ram_[address - 0x5C00];
      if (address == 0x5205) return static_cast<uint8_t>(multiplicand_ * multiplier_);
      if (address == 0x5206) return static_cast<uint8_t>((multiplicand_ * multiplier_) >> 8);
    }
    for (size_t i = 0; i < chips_.size(); ++i) {
      uint8_t value = 0;
      apu_->Set_Expansion_Source(static_cast<int>(i));
      if (chips_[i]->Read(address, value)) return value;
    }
    return open_bus;
  }

  void Cpu_Write(uint16_t address, uint8_t value, uint64_t cycle) override {
    Run_To_Cycle(cycle);
    if (address >= 0x6000 && address < 0x8000) {
      ram_[address - 0x6000] = value;
      return;
    }
    if (address >= 0x5FF8 && address <= 0x5FFF) {
      if (music_.banked) banks_[address - 0x5FF8] = value;
      return;
    }
    if (address == Timer_Register) {
      timer_on_ = true;
      tick_due_ = false;
      next_tick_ = cycle;
      tick_remainder_ = 0;
      Schedule_Next_Tick();
      return;
    }
    if (address == Acknowledge_Register) {
      tick_due_ = false;
      ++play_calls_;
      return;
    }
    if (music_.chips & Music_File::Mmc5) {
      if (address >= 0x5C00 && address <= 0x5FF5) ex_ram_[address - 0x5C00] = value;
      if (address == 0x5205) multiplicand_ = value;
      if (address == 0x5206) multiplier_ = value;
    }
    for (size_t i = 0; i < chips_.size(); ++i) {
      apu_->Set_Expansion_Source(static_cast<int>(i));
      if (chips_[i]->Write(address, value, cycle)) break;
    }
    // The VRC7's registers ($9010, $9030) are taken and change nothing: its FM sound is not built.
  }

  // Picture side: nothing is drawn; character RAM and the console's name tables, vertical mirroring.
  uint8_t Ppu_Read(uint16_t address) override {
    address &= 0x3FFF;
    return address < 0x2000 ? chr_[address] : name_tables_[Name_Table_Offset(address)];
  }
  void Ppu_Write(uint16_t address, uint8_t value) override {
    address &= 0x3FFF;
    if (address < 0x2000) chr_[address] = value;
    else name_tables_[Name_Table_Offset(address)] = value;
  }
  std::span<uint8_t> Name_Table_Ram() override { return name_tables_; }

  bool Counts_Cpu_Cycles() const override { return true; }
  void Run_To_Cycle(uint64_t cycle) override {
    now_ = cycle;
    if (!timer_on_ || cycle < next_tick_) return;
    tick_due_ = true;  // periods that pass while PLAY runs are not made up, as on the console
    while (next_tick_ <= cycle) Schedule_Next_Tick();
  }

  void Connect_Sound(Apu& apu) override {
    apu_ = &apu;
    for (auto& chip : chips_) chip->Connect(&apu);
    if (!chips_.empty()) apu.Set_Expansion(this);
  }
  void Sound_To(uint64_t cycle) override {
    for (size_t i = 0; i < chips_.size(); ++i) {
      apu_->Set_Expansion_Source(static_cast<int>(i));
      chips_[i]->Run_To(cycle);
    }
  }

  void Reset() override { Start_Track(); }
  void Set_Console_Region(Region region) override {
    region_ = region;
    Start_Track();
  }

  Music_Player* Music() override { return this; }
  const Music_File& File() const override { return music_; }
  int Track() const override { return track_; }
  void Select_Track(int track) override {
    const int count = music_.track_count;
    track_ = ((track % count) + count) % count;
    Start_Track();
  }
  uint64_t Play_Calls() const override { return play_calls_; }
  double Seconds_Played() const override { return static_cast<double>(play_calls_) * Period_Us() / 1e6; }

  void Save_State(State_Writer& out) const override { Transfer(out, *this); }
  void Load_State(State_Reader& in) override {
    Read_Or_Keep(in, [this](auto& stream) { Transfer(stream, *this); });
  }

 private:
  template <class Stream, class Self>
  static void Transfer(Stream& s, Self& self) {
    Field(s, self.track_, static_cast<uint64_t>(self.music_.track_count - 1), "Music track");
    s.Value(self.banks_);
    s.Value(self.ram_);
    s.Value(self.ex_ram_);
    s.Value(self.multiplicand_);
    s.Value(self.multiplier_);
    s.Value(self.chr_);
    s.Value(self.name_tables_);
    Flag(s, self.timer_on_, "Music timer on");
    Flag(s, self.tick_due_, "Music play due");
    Field(s, self.tick_remainder_, Clock_Of(self.region_).denominator - 1, "Music timer remainder");
    Field(s, self.next_tick_, State_Reader::Most_Cycles, "Music next play");
    // A running timer's next PLAY is never more than a period after the present cycle.
    if constexpr (Stream::Reading)
      if (self.timer_on_ && s.Clocks_Known() && !s.Failed())
        s.Check_At_Most(self.next_tick_, s.Cycle() + self.Period_Cycles() + 1, "Music next play");
    Field(s, self.play_calls_, State_Reader::Most_Cycles, "Music play calls");
    for (auto& chip : self.chips_) {
      if constexpr (Stream::Reading) chip->Load_State(s);
      else chip->Save_State(s);
    }
  }

  // The vectors: NMI and IRQ return at once, reset starts the player's program.
  static uint8_t Vector_Byte(uint16_t address) {
    const uint16_t target = (address & 0xFFFE) == 0xFFFC ? Program_Base : Rti_Address;
    return static_cast<uint8_t>((address & 1) ? target >> 8 : target);
  }

  size_t Bank_Offset(int window) const {
    const uint32_t bank = music_.banked ? banks_[window] % bank_count_ : static_cast<uint32_t>(window);
    return bank * Bank_Size;
  }

  static size_t Name_Table_Offset(uint16_t address) { return address & 0x07FF; }

  uint32_t Period_Us() const {
    switch (region_) {
      case Region::Pal: return music_.pal_us ? music_.pal_us : Default_Pal_Us;
      case Region::Dendy: return music_.dendy_us ? music_.dendy_us : music_.ntsc_us ? music_.ntsc_us : Default_Ntsc_Us;
      default: return music_.ntsc_us ? music_.ntsc_us : Default_Ntsc_Us;
    }
  }

  uint64_t Period_Cycles() const {
    const Cycles_Per_Microsecond clock = Clock_Of(region_);
    return (Period_Us() * clock.numerator + clock.denominator - 1) / clock.denominator;
  }

  // The next PLAY comes a period after the last one, counted exactly as a fraction of cycles.
  void Schedule_Next_Tick() {
    const Cycles_Per_Microsecond clock = Clock_Of(region_);
    const uint64_t total = tick_remainder_ + Period_Us() * clock.numerator;
    next_tick_ += total / clock.denominator;
    tick_remainder_ = total % clock.denominator;
  }

  // Where a track starts: the file's banks, the RAM cleared, no timer until INIT returns. The
  // sound chips keep their state; the program's INIT sets them up.
  void Start_Track() {
    for (int i = 0; i < 8; ++i) banks_[i] = music_.banks[i];
    ram_.fill(0);
    ex_ram_.fill(0);
    multiplicand_ = multiplier_ = 0xFF;
    timer_on_ = false;
    tick_due_ = false;
    next_tick_ = 0;
    tick_remainder_ = 0;
    play_calls_ = 0;
  }

  const Music_File music_;
  std::vector<uint8_t> rom_;
  uint32_t bank_count_ = 1;
  uint8_t program_[sizeof Program] = {};
  std::vector<std::unique_ptr<Sound_Chip>> chips_;
  Apu* apu_ = nullptr;
  Region region_ = Region::Ntsc;

  int track_ = 0;
  std::array<uint8_t, 8> banks_{};
  std::array<uint8_t, 0x2000> ram_{};
  std::array<uint8_t, 0x400> ex_ram_{};
  uint8_t multiplicand_ = 0xFF, multiplier_ = 0xFF;
  std::array<uint8_t, 0x2000> chr_{};
  std::array<uint8_t, 0x800> name_tables_{};
  bool timer_on_ = false;
  bool tick_due_ = false;
  uint64_t tick_remainder_ = 0;
  uint64_t next_tick_ = 0;
  uint64_t play_calls_ = 0;
  uint64_t now_ = 0;
};

}  // namespace

std::unique_ptr<Board> Make_Music_Player(const Music_File& music) { return std::make_unique<Player>(music); }

}  // namespace Console
