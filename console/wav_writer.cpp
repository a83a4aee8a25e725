#include "console/wav_writer.h"

#include <algorithm>

namespace Console {

namespace {

constexpr uint32_t Header_Size = 44;
// The RIFF sizes are 32-bit; past this many data bytes the header says the largest size it can.
constexpr uint64_t Max_Data_Bytes = 0xFFFFFFFFull - (Header_Size - 8);

void Put_16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put_32(uint8_t* p, uint32_t v) {
  Put_16(p, v & 0xFFFF);
  Put_16(p + 2, v >> 16);
}

}  // namespace

Wav_Writer::~Wav_Writer() { Close(); }

bool Wav_Writer::Open(const std::string& path, int sample_rate) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    return false;
  }
  sample_rate_ = sample_rate;
  samples_ = 0;
  failed_ = false;
  return Write_Header();
}

bool Wav_Writer::Write_Header() {
  const uint64_t data_bytes = std::min<uint64_t>(samples_ * 2, Max_Data_Bytes);
  uint8_t h[Header_Size] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  Put_32(h + 4, static_cast<uint32_t>(data_bytes + Header_Size - 8));
  Put_32(h + 16, 16);                                         // format chunk size
  Put_16(h + 20, 1);                                          // PCM
  Put_16(h + 22, 1);                                          // mono
  Put_32(h + 24, static_cast<uint32_t>(sample_rate_));        // samples per second
  Put_32(h + 28, static_cast<uint32_t>(sample_rate_) * 2);    // bytes per second
  Put_16(h + 32, 2);                                          // bytes per frame
  Put_16(h + 34, 16);                                         // bits per sample
  h[36] = 'd';
  h[37] = 'a';
  h[38] = 't';
  h[39] = 'a';
  Put_32(h + 40, static_cast<uint32_t>(data_bytes));
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) {
    failed_ = true;
  }
  return !failed_;
}

bool Wav_Writer::Write(const int16_t* samples, size_t count) {
  if (!file_ || failed_) {
    return false;
  }
  uint8_t bytes[4096];
  size_t done = 0;
  while (done < count) {
    const size_t n = std::min(count - done, sizeof bytes / 2);
    for (size_t i = 0; i < n; ++i) {
      Put_16(bytes + 2 * i, static_cast<uint16_t>(samples[done + i]));  // little-endian on any host
    }
    if (std::fwrite(bytes, 2, n, file_) != n) {
      failed_ = true;
      return false;
    }
    done += n;
  }
  samples_ += count;
  return true;
}

bool Wav_Writer::Close() {
  if (!file_) {
    return !failed_;
  }
  if (!failed_) {
    Write_Header();
  }
  if (std::fclose(file_) != 0) {
    failed_ = true;
  }
  file_ = nullptr;
  return !failed_;
}

}  // namespace Console
