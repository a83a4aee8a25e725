#pragma once
// Which bytes of a memory view changed lately, for the memory viewer's fading highlight: each
// Update compares the view with its bytes at the update before and counts, for every byte, the
// updates since it last changed.
#include <cstdint>
#include <vector>

#include "driver/emulation.h"

namespace Memory_Changes {

class Tracker {
public:
    // The view's bytes now; a view of another size starts again with nothing marked changed.
    void Update(const Emulation::Memory_View& view);
    // Updates since the byte last changed (0: at the last one); Never for a byte unchanged so far.
    static constexpr int Never = 0x7FFF;
    int Age(uint32_t address) const;
    uint8_t Value(uint32_t address) const { return address < bytes_.size() ? bytes_[address] : 0; }
    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
    std::vector<int16_t> age_;
};

}  // namespace Memory_Changes
