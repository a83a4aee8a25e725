#pragma once
// Reference pictures of the full console's tests, kept as hashes in tests/console/pictures.txt.
// scripts/regen-console-pictures rewrites that list (and writes the pictures as PPM files for a
// look) by running the picture tests with KESTRANO_REGEN_PICTURES set to a folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/palette.h"
#include "console/ppu.h"
#include "ppu_fixture.h"

namespace Console_Test {

inline void Check_Picture(const std::string& name, const uint16_t* picture) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Picture_Hash(picture)));
  if (const char* folder = std::getenv("KESTRANO_REGEN_PICTURES")) {
    std::ofstream(std::string(folder) + "/pictures.txt", std::ios::app) << name << ' ' << hash << '\n';
    std::ofstream ppm(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    ppm << "P6\n256 240\n255\n";
    Console::Palette palette;
    for (int i = 0; i < Console::Ppu::Width * Console::Ppu::Height; ++i) {
      uint32_t rgb = palette.Rgb(picture[i]);
      char bytes[3] = {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8), static_cast<char>(rgb)};
      ppm.write(bytes, 3);
    }
    return;
  }
  std::ifstream list(KESTRANO_CONSOLE_PICTURES);
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream row(line);
    std::string key, value;
    row >> key >> value;
    if (key == name) {
      EXPECT_EQ(value, hash) << "picture " << name << " changed (scripts/regen-console-pictures renews the list)";
      return;
    }
  }
  ADD_FAILURE() << "no reference for picture " << name << " (scripts/regen-console-pictures makes it)";
}

}  // namespace Console_Test
