#include "driver/memory_changes.h"

namespace Memory_Changes {

void Tracker::Update(const Emulation::Memory_View& view)
{
    if (view.Size != bytes_.size()) {
        bytes_.assign(view.Size, 0);
        age_.assign(view.Size, Never);
        for (uint32_t a = 0; a < view.Size; ++a) bytes_[a] = view.Read(a);
        return;
    }
    for (uint32_t a = 0; a < view.Size; ++a) {
        const uint8_t now = view.Read(a);
        if (now != bytes_[a]) {
            bytes_[a] = now;
            age_[a] = 0;
        } else if (age_[a] < Never) {
            ++age_[a];
        }
    }
}

int Tracker::Age(uint32_t address) const { return address < age_.size() ? age_[address] : Never; }

}  // namespace Memory_Changes
