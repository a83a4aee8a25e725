#pragma once
// The headless runner's full console mode: the same options as the design's mode where they mean
// the same, on a Console::Machine.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Full_Console_Run {

struct Options {
  std::string cartridge;
  long frames = 60;
  std::vector<std::pair<long, uint8_t>> presses;  // from frame F on hold these pad-1 buttons
  std::string screenshot, trace_file, ram_file, frame_hashes;
  bool until_result = false;
};

// Exit status: 0 after the frames ran (with --until-result: result 0), 2 for a refused cartridge
// or an output that cannot be written, 3 when the processor jammed, 4 for a nonzero result, 5 when
// no result appeared.
int Run(const Options& options);

}  // namespace Full_Console_Run
