// SPDX-License-Identifier: MIT
// libarchive as the tool uses it (a ZIP holding a disk image, the FILE_ID.DIZ inside an
// archive): its functions, looked up when the first archive is read (SharedLibrary.h).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "catalogue_tool/sources/SharedLibrary.h"

// clang-format off
// The library's functions that the tool calls.
#define TRADEPAL_LIBARCHIVE_FUNCTIONS(F) \
  F(archive_read_new) \
  F(archive_read_free) \
  F(archive_error_string) \
  F(archive_set_error) \
  F(archive_read_support_format_zip) \
  F(archive_read_support_format_lha) \
  F(archive_read_support_format_rar) \
  F(archive_read_support_format_rar5) \
  F(archive_read_support_format_7zip) \
  F(archive_read_support_format_cab) \
  F(archive_read_support_format_tar) \
  F(archive_read_open_fd) \
  F(archive_read_set_read_callback) \
  F(archive_read_set_seek_callback) \
  F(archive_read_set_skip_callback) \
  F(archive_read_set_callback_data) \
  F(archive_read_open1) \
  F(archive_read_next_header) \
  F(archive_read_data) \
  F(archive_entry_filetype) \
  F(archive_entry_pathname) \
  F(archive_entry_pathname_utf8) \
  F(archive_entry_size) \
  F(archive_entry_size_is_set) \
  F(archive_errno)
// clang-format on

namespace tp::catalogue_tool {

struct ArchiveFunctions {
  TRADEPAL_LIBARCHIVE_FUNCTIONS(TRADEPAL_FUNCTION_POINTER)
};

// The library's functions, the library loaded by the first call; ToolError "cannot read
// archives: libarchive.so.13 is not installed" when it cannot be.
const ArchiveFunctions& LibArchive();

struct ArchiveCloser {
  void operator()(struct archive* archive) const { LibArchive().archive_read_free(archive); }
};

}  // namespace tp::catalogue_tool
