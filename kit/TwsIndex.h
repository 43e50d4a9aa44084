#pragma once

#include <array>

namespace kestrun {

// Which console link, linked account and account slot a value belongs to.
enum class TwsIndex : int { Tws1 = 1, Tws2 = 2, Tws3 = 3 };

inline constexpr std::array<TwsIndex, 3> kAllTws{TwsIndex::Tws1, TwsIndex::Tws2, TwsIndex::Tws3};

// 1, 2 or 3: the digit in "TWS2: " and in registry names such as LastOrderId_tws2.
constexpr int Number(TwsIndex tws) { return static_cast<int>(tws); }
// 0, 1 or 2: for arrays, and the digit of the connection values (IP0, Port0).
constexpr int Slot(TwsIndex tws) { return static_cast<int>(tws) - 1; }
constexpr TwsIndex TwsFromSlot(int slot) { return static_cast<TwsIndex>(slot + 1); }

}  // namespace kestrun
