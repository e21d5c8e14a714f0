// SPDX-License-Identifier: MIT
// The files the program keeps in the current directory (the settings file, the swap lists).
#pragma once

#include <string_view>

#include "run/Context.h"

namespace tp::run {

// Deletes a file of the current directory if it exists; never reports anything.
void DeleteIfPresent(Context& ctx, std::string_view name);

}  // namespace tp::run
