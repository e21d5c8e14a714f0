// SPDX-License-Identifier: MIT
// Opening a record file that the tool only reads: it must exist, be a regular file and hold
// at least one byte. The tool never creates, changes or deletes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "catalogue/RecordFile.h"
#include "catalogue_tool/CommandLine.h"
#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {

// The name "-" stands for standard input.
inline constexpr const char* kStandardStream = "-";

// The most bytes taken from standard input when it is not a file (a pipe, a device), unless
// --max-input says otherwise: a stream without end must not fill the temporary folder.
inline constexpr std::uint64_t kDefaultMaxInput = std::uint64_t{16} << 30;

// The value of a byte count option (a K, M or G after the number counts KiB, MiB, GiB); none
// when it is not given. A usage error of command when it is not such a number.
std::optional<std::uint64_t> BytesOf(const CommandLine& line, std::string_view option,
                                     std::string_view command);

// --max-input BYTES (a K, M or G after the number counts KiB, MiB, GiB), else the default.
// A usage error of command when it is not such a number.
std::uint64_t MaxInputOf(const CommandLine& line, std::string_view command);

// A stream on standard input longer than max_bytes.
ToolError StreamTooLongError(std::uint64_t max_bytes);

// what names the kind of file in errors ("catalogue", "swap list"). An empty file is an error
// unless allow_empty. "-" reads standard input: in place when it is a file, otherwise copied
// first into a temporary file (records are read by number), at most max_input bytes of it.
catalogue::RecordFile OpenInputFile(const std::filesystem::path& path, std::size_t record_length,
                                    const char* what, bool allow_empty = false,
                                    std::uint64_t max_input = kDefaultMaxInput);

// The same checks without opening: exists, a regular file, not empty.
void CheckInputFile(const std::filesystem::path& path, const char* what, bool allow_empty = false);

// The reason of the last failed system call, for messages.
std::string SystemReason();

// "NAME: ends in a partial record of N bytes (...)": a file that is not whole records.
ToolError PartialRecordError(const std::string& name, std::uint64_t partial_bytes,
                             std::size_t record_length);

}  // namespace tp::catalogue_tool
