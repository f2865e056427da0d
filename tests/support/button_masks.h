// What the host must see pressed for each value of a controller record's
// low five button bits, written out case by case (not computed the way the
// driver computes it): bit 0 the pad click (host button 32), bit 1 the
// trigger (33), bit 2 the application menu (1), bit 3 the system button (0),
// bit 4 the grip (2).
#pragma once

#include <cstdint>

namespace test_support {

constexpr uint64_t kPressedForButtonBits[32] = {
    0x000000000ull, 0x100000000ull, 0x200000000ull, 0x300000000ull, 0x000000002ull, 0x100000002ull,
    0x200000002ull, 0x300000002ull, 0x000000001ull, 0x100000001ull, 0x200000001ull, 0x300000001ull,
    0x000000003ull, 0x100000003ull, 0x200000003ull, 0x300000003ull, 0x000000004ull, 0x100000004ull,
    0x200000004ull, 0x300000004ull, 0x000000006ull, 0x100000006ull, 0x200000006ull, 0x300000006ull,
    0x000000005ull, 0x100000005ull, 0x200000005ull, 0x300000005ull, 0x000000007ull, 0x100000007ull,
    0x200000007ull, 0x300000007ull,
};

}  // namespace test_support
