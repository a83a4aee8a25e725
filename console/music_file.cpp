// NSF: "NESM" $1A, then at $05 the version, $06 the track count, $07 the first track (1-based),
// $08/$0A/$0C the load, init and play addresses, $0E/$2E/$4E the title, artist and copyright (32
// bytes each, zero-padded), $6E the NTSC play period in microseconds, $70-$77 the initial banks,
// $78 the PAL period, $7A the region bits (0: PAL, 1: either), $7B the sound chips, $7C the NSF2
// flags (bit 7: metadata chunks follow the data), $7D-$7F the NSF2 data length, data from $80.
// NSFe: "NSFE", then chunks (a 32-bit length, a four-letter name, the bytes) up to NEND; a chunk
// whose name starts with a capital letter must be understood to play the file.
#include "console/music_file.h"

#include <algorithm>
#include <cstring>

namespace Console {

namespace {

constexpr size_t Nsf_Header_Size = 0x80;
constexpr uint8_t Known_Chips = Music_File::Vrc6 | Music_File::Vrc7 | Music_File::Fds | Music_File::Mmc5 |
                                Music_File::N163 | Music_File::S5b;
constexpr uint8_t Nsf2_Metadata = 0x80;

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Dword(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// A zero-terminated text of at most `size` bytes (the rest of a field without a zero).
std::string Text(const uint8_t* p, size_t size) {
  const auto* end = static_cast<const uint8_t*>(std::memchr(p, 0, size));
  return std::string(reinterpret_cast<const char*>(p), end ? static_cast<size_t>(end - p) : size);
}

// The zero-terminated texts one after another in a chunk (the last may lack its zero).
std::vector<std::string> Texts(std::span<const uint8_t> bytes) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < bytes.size()) {
    const std::string text = Text(bytes.data() + at, bytes.size() - at);
    out.push_back(text);
    at += text.size() + 1;
  }
  return out;
}

std::vector<int32_t> Times(std::span<const uint8_t> bytes) {
  std::vector<int32_t> out;
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) out.push_back(static_cast<int32_t>(Dword(bytes.data() + at)));
  return out;
}

std::string Chunk_Name(const uint8_t* p) {
  std::string name;
  for (int i = 0; i < 4; ++i) name += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
  return name;
}

bool Fail(std::string& message, const std::string& why) {
  message = why;
  return false;
}

// The checks both forms share, once the facts are read.
bool Check(Music_File& music, std::string& message) {
  if (music.track_count < 1) return Fail(message, "The music file holds no track.");
  if (music.first_track >= music.track_count) music.first_track = 0;
  if (music.chips & ~Known_Chips) return Fail(message, "The music file asks for a sound chip not known here.");
  if (music.chips & Music_File::Fds)
    return Fail(message, "The music file needs the Famicom Disk System's sound, which is not emulated.");
  if (music.data.empty()) return Fail(message, "The music file holds no program.");
  if (music.data.size() > Largest_Music_Data) return Fail(message, "The music file's program is too large.");
  if (music.load < 0x8000) return Fail(message, "The music file's load address is below $8000.");
  music.banked = std::any_of(music.banks.begin(), music.banks.end(), [](uint8_t b) { return b != 0; });
  return true;
}

// The chunks of NSFe metadata after an NSF2 file's data, and an NSFe file's chunks: each is read
// into `music`; `whole` says whether INFO, DATA and NEND are expected (NSFe) or not looked for.
bool Read_Chunks(std::span<const uint8_t> bytes, Music_File& music, bool whole, std::string& message) {
  bool info = false, data = false, end = false;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) return Fail(message, "The music file ends inside a chunk's header.");
    const uint32_t length = Dword(&bytes[at]);
    const uint8_t* id = &bytes[at + 4];
    const std::string name = Chunk_Name(id);
    at += 8;
    if (length > bytes.size() - at)
      return Fail(message, "The music file's chunk " + name + " runs past the end of the file.");
    const std::span<const uint8_t> body = bytes.subspan(at, length);
    at += length;
    if (name == "NEND") {
      end = true;
      break;
    }
    if (whole && name == "INFO") {
      if (info) return Fail(message, "The music file has two INFO chunks.");
      if (body.size() < 9) return Fail(message, "The music file's INFO chunk is too short.");
      info = true;
      music.load = Word(&body[0]);
      music.init = Word(&body[2]);
      music.play = Word(&body[4]);
      music.pal = (body[6] & 3) == 1;
      music.dual = body[6] & 2;
      music.chips = body[7];
      music.track_count = body[8];
      music.first_track = body.size() > 9 ? body[9] : 0;
    } else if (whole && name == "DATA") {
      if (!info) return Fail(message, "The music file's DATA chunk comes before its INFO chunk.");
      data = true;
      music.data.assign(body.begin(), body.end());
    } else if (whole && name == "BANK") {
      music.banks.fill(0);
      std::copy_n(body.begin(), std::min<size_t>(body.size(), 8), music.banks.begin());
    } else if (whole && name == "RATE") {
      if (body.size() >= 2) music.ntsc_us = Word(&body[0]);
      if (body.size() >= 4) music.pal_us = Word(&body[2]);
      if (body.size() >= 6) music.dendy_us = Word(&body[4]);
    } else if (name == "auth") {
      const std::vector<std::string> texts = Texts(body);
      if (texts.size() > 0) music.title = texts[0];
      if (texts.size() > 1) music.artist = texts[1];
      if (texts.size() > 2) music.copyright = texts[2];
      if (texts.size() > 3) music.ripper = texts[3];
    } else if (name == "tlbl") {
      music.track_titles = Texts(body);
    } else if (name == "time") {
      music.track_ms = Times(body);
    } else if (name == "fade") {
      music.fade_ms = Times(body);
    } else if (name == "plst") {
      music.playlist.assign(body.begin(), body.end());
    } else if (id[0] >= 'A' && id[0] <= 'Z') {
      return Fail(message, "The music file needs its chunk " + name + ", which is not known here.");
    }
  }
  if (!whole) return true;
  if (!info) return Fail(message, "The music file has no INFO chunk.");
  if (!data) return Fail(message, "The music file has no DATA chunk.");
  if (!end) return Fail(message, "The music file has no NEND chunk (it may be cut short).");
  return true;
}

bool Parse_Nsf(std::span<const uint8_t> file, Music_File& music, std::string& message) {
  if (file.size() < Nsf_Header_Size) return Fail(message, "The file ends inside its music header.");
  const uint8_t* h = file.data();
  music.version = h[5];
  music.track_count = h[6];
  music.first_track = h[7] == 0 ? 0 : h[7] - 1;
  music.load = Word(h + 0x08);
  music.init = Word(h + 0x0A);
  music.play = Word(h + 0x0C);
  music.title = Text(h + 0x0E, 32);
  music.artist = Text(h + 0x2E, 32);
  music.copyright = Text(h + 0x4E, 32);
  music.ntsc_us = Word(h + 0x6E);
  std::copy_n(h + 0x70, 8, music.banks.begin());
  music.pal_us = Word(h + 0x78);
  music.pal = (h[0x7A] & 3) == 1;
  music.dual = h[0x7A] & 2;
  music.chips = h[0x7B];
  const std::span<const uint8_t> rest = file.subspan(Nsf_Header_Size);
  const uint32_t length = h[0x7D] | h[0x7E] << 8 | h[0x7F] << 16;
  if (music.version >= 2 && length != 0) {
    if (length > rest.size()) return Fail(message, "The file is shorter than its music header says.");
    music.data.assign(rest.begin(), rest.begin() + length);
    if ((h[0x7C] & Nsf2_Metadata) && !Read_Chunks(rest.subspan(length), music, false, message)) return false;
  } else {
    music.data.assign(rest.begin(), rest.end());
  }
  return Check(music, message);
}

}  // namespace

std::string Music_File::Track_Title(int track) const {
  return track >= 0 && static_cast<size_t>(track) < track_titles.size() ? track_titles[track] : std::string();
}

int Music_File::Step_Track(int track, int step) const {
  const auto wrap = [](int value, int count) { return ((value % count) + count) % count; };
  std::vector<int> order;
  for (uint8_t entry : playlist)
    if (entry < track_count) order.push_back(entry);
  const auto at = std::find(order.begin(), order.end(), track);
  if (at == order.end()) return wrap(track + step, track_count);
  const int count = static_cast<int>(order.size());
  return order[static_cast<size_t>(wrap(static_cast<int>(at - order.begin()) + step, count))];
}

bool Is_Music_File(std::span<const uint8_t> file) {
  if (file.size() >= 5 && std::memcmp(file.data(), "NESM\x1A", 5) == 0) return true;
  return file.size() >= 4 && std::memcmp(file.data(), "NSFE", 4) == 0;
}

bool Parse_Music_File(std::span<const uint8_t> file, Music_File& music, std::string& message) {
  message.clear();
  Music_File parsed;
  bool ok = false;
  if (file.size() >= 5 && std::memcmp(file.data(), "NESM\x1A", 5) == 0) {
    ok = Parse_Nsf(file, parsed, message);
  } else if (file.size() >= 4 && std::memcmp(file.data(), "NSFE", 4) == 0) {
    parsed.nsfe = true;
    ok = Read_Chunks(file.subspan(4), parsed, true, message) && Check(parsed, message);
  } else {
    message = "The file is not a music file (it has no NSF or NSFe header).";
  }
  if (ok) music = std::move(parsed);
  return ok;
}

}  // namespace Console
