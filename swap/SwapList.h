// SPDX-License-Identifier: MIT
// The two swap lists of the current directory.
#pragma once

namespace tp::swap {

enum class SwapListKind { kHome, kVisitor };

inline constexpr const char* kHomeSwapList = "HOME.SWP";
inline constexpr const char* kVisitorSwapList = "VISITOR.SWP";

inline const char* SwapListName(SwapListKind kind) {
  return kind == SwapListKind::kHome ? kHomeSwapList : kVisitorSwapList;
}

}  // namespace tp::swap
