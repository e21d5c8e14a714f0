// SPDX-License-Identifier: MIT
// HOME.SWP and VISITOR.SWP: files of 57-byte swap records in the current directory, read by
// record number like a catalogue (swap/SwapListWriter.h writes them).
#pragma once

#include <string_view>

#include "catalogue/RecordFile.h"
#include "run/Context.h"

namespace tp::swap {

// Opens the swap list of that name in the current directory for reading and writing by
// 57-byte records; a list that does not exist is created empty. FileFailure on failure.
catalogue::RecordFile OpenSwapList(run::Context& ctx, std::string_view name);

// A list found empty (it did not exist, or its comparison pass found nothing missing): closes
// and deletes it, and enters the route directly (throws RouteEntry).
[[noreturn]] void DiscardEmptySwapList(run::Context& ctx, catalogue::RecordFile& list,
                                       std::string_view name, ErrorRoute route);

// Closes a list opened for reading; a failure of the close is a FileFailure.
void CloseSwapList(catalogue::RecordFile& list);

// Deletes HOME.SWP, then VISITOR.SWP, where present, reporting nothing: at Exit, and when a
// signal ends the program (a comparison it cut short leaves no list to pass for whole).
void DeleteSwapLists(run::Context& ctx);

}  // namespace tp::swap
