#include "tools/full_console_run.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "console/machine.h"
#include "console/palette.h"
#include "console/test_result.h"

namespace Full_Console_Run {

namespace {

constexpr int Exit_Refused = 2;
constexpr int Exit_Jammed = 3;
constexpr int Exit_Failed_Result = 4;
constexpr int Exit_No_Result = 5;

int Refuse(const std::string& message) {
  std::fprintf(stderr, "kestrano-run: %s\n", message.c_str());
  return Exit_Refused;
}

// The picture as 0xRRGGBB pixels, in the standard NTSC colours.
std::vector<uint32_t> Picture_Rgb(const Console::Machine& machine) {
  static const Console::Palette palette;
  std::vector<uint32_t> rgb(Console::Ppu::Width * Console::Ppu::Height);
  palette.Convert(machine.Picture(), rgb.data(), rgb.size());
  return rgb;
}

uint64_t Picture_Hash(const std::vector<uint32_t>& pixels) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint32_t p : pixels) {
    for (int i = 0; i < 4; ++i) {
      hash ^= (p >> (8 * i)) & 0xFF;
      hash *= 0x100000001B3ull;
    }
  }
  return hash;
}

bool Write_Png(const std::string& file, const std::vector<uint32_t>& pixels, int width, int height) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  bool written = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t color = pixels[static_cast<size_t>(y) * width + x];
        row[3 * x] = static_cast<png_byte>(color >> 16);
        row[3 * x + 1] = static_cast<png_byte>(color >> 8);
        row[3 * x + 2] = static_cast<png_byte>(color);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0 && written;
}

// The trace line of the design's mode: registers before the instruction, then the cycle count.
void Trace_Instruction(void* context, const Console::Trace_Line& line) {
  std::fprintf(static_cast<std::FILE*>(context), "%04X  A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%lld\n", line.pc,
               line.a, line.x, line.y, line.p, line.s, static_cast<long long>(line.cycle));
}

}  // namespace

int Run(const Options& options) {
  std::string message;
  std::unique_ptr<Console::Machine> machine = Console::Machine::Create_From_File(options.cartridge, message);
  if (!machine) return Refuse(options.cartridge + ": " + message);

  std::FILE* trace = nullptr;
  if (!options.trace_file.empty()) {
    trace = std::fopen(options.trace_file.c_str(), "w");
    if (!trace) return Refuse("cannot write " + options.trace_file);
    machine->Set_Trace(Trace_Instruction, trace);
  }
  std::FILE* hashes = nullptr;
  if (!options.frame_hashes.empty()) {
    hashes = std::fopen(options.frame_hashes.c_str(), "w");
    if (!hashes) return Refuse("cannot write " + options.frame_hashes);
  }

  size_t next_press = 0;
  auto before_frame = [&](long frame) {
    while (next_press < options.presses.size() && options.presses[next_press].first <= frame)
      machine->Set_Buttons(0, options.presses[next_press++].second);
  };
  auto after_frame = [&](long frame) {
    if (hashes)
      std::fprintf(hashes, "%ld %016llx\n", frame + 1,
                   static_cast<unsigned long long>(Picture_Hash(Picture_Rgb(*machine))));
  };

  int status = 0;
  if (options.until_result) {
    long frame_no = 0;
    const Console::Test_Result result = Console::Run_Until_Result(*machine, options.frames, [&](long frame) {
      if (frame > 0) after_frame(frame - 1);
      before_frame(frame);
      frame_no = frame;
    });
    after_frame(frame_no);
    if (!result.text.empty()) std::printf("%s\n", result.text.c_str());
    if (result.state == Console::Test_Result::State::Done) {
      if (result.code != 0) std::printf("result %d\n", result.code);
      status = result.code == 0 ? 0 : Exit_Failed_Result;
    } else {
      std::printf("no result after %ld frames\n", options.frames);
      status = Exit_No_Result;
    }
  } else {
    for (long frame = 0; frame < options.frames && !machine->Jammed(); ++frame) {
      before_frame(frame);
      machine->Run_Frame();
      after_frame(frame);
    }
  }
  if (machine->Jammed()) {
    std::fprintf(stderr, "kestrano-run: the processor jammed on opcode $%02X at $%04X\n",
                 machine->Peek(machine->Jam_Address()), machine->Jam_Address());
    if (status == 0) status = Exit_Jammed;
  }

  if (trace && std::fclose(trace) != 0) return Refuse("cannot write " + options.trace_file);
  if (hashes && std::fclose(hashes) != 0) return Refuse("cannot write " + options.frame_hashes);
  if (!options.screenshot.empty() &&
      !Write_Png(options.screenshot, Picture_Rgb(*machine), Console::Ppu::Width, Console::Ppu::Height))
    return Refuse("cannot write " + options.screenshot);
  if (!options.ram_file.empty()) {
    std::FILE* out = std::fopen(options.ram_file.c_str(), "wb");
    bool written = out != nullptr;
    for (uint16_t a = 0; written && a < 0x800; ++a) written = std::fputc(machine->Peek(a), out) != EOF;
    if (out && std::fclose(out) != 0) written = false;
    if (!written) return Refuse("cannot write " + options.ram_file);
  }
  return status;
}

}  // namespace Full_Console_Run
