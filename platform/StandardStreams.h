// SPDX-License-Identifier: MIT
// The three standard descriptors, made sure of before a program opens anything: one that its
// caller left closed would otherwise be taken by the first file opened (a catalogue being
// written, a log), and what the program writes to standard output or error would go into it.
#pragma once

namespace tp::platform {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null for reading only: standard
// input then reads nothing, and a write to a standard output or error that was closed fails
// (EBADF), as it would have. For a program's main, first of all.
void OpenClosedStandardStreams();

}  // namespace tp::platform
