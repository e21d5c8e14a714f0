// SPDX-License-Identifier: MIT
// A FAT folder's 32-byte entries as DOS wrote them, read from the file system's bytes: the
// library hands over a short name "cleaned" of every byte above 127 ("M^LLER.TXT"), and code
// page 437 letters are names of their own (MÜLLER.TXT, stored 4D 9A 4C ...).
#pragma once

#include <tsk/libtsk.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tp::catalogue_tool {

// The stored name and extension (or volume label) of a FAT entry, 11 bytes as on the disk.
using FatStoredName = std::string;

// The entries of one FAT folder by their addresses, as the library numbers them (the meta
// address of each TSK_FS_NAME).
struct FatFolderEntries {
  std::unordered_map<std::uint64_t, FatStoredName> by_address;
  bool past_end = false;  // a sector of the folder lies past the image's end: none read
};

// The entries of the FAT folder (the library's open file of it). Empty when the library
// cannot say where the folder lies (its boot sector's numbers differ from the library's): the
// caller then keeps the library's names. Throws nothing.
FatFolderEntries ReadFatFolder(TSK_FS_FILE& folder);

// The 8.3 name DOS shows for a stored name ("MÜLLER.TXT", UTF-8; the blanks that fill its
// fields dropped, a first byte 05 as the E5 it stands for). A byte below 0x20 stays as it is,
// a control character that the code page 437 conversion of names makes a ?.
std::string FatShortName(std::string_view stored);
// True when the library's cleaned name of the entry (its short name, or its only name) is the
// stored one: the same letters, whatever their case, where the stored bytes are ASCII. A
// check that the entry found at the library's address is that entry.
bool FatNamesAgree(std::string_view stored, std::string_view library_name);
// The volume label DOS's VOL shows for a stored one, likewise: trailing blanks dropped.
std::string FatLabelText(std::string_view stored);

// How many bytes of the file system its image lacks (0: the image holds all of it).
std::uint64_t FatMissingBytes(const TSK_FS_INFO& fs);
// "cut short, 20000 bytes where it takes 1474560", of a file system its image cuts short.
std::string FatCutShort(const TSK_FS_INFO& fs);
// True when the boot sector, the FATs and (FAT12 and FAT16) the root folder all lie within the
// image: what a walk of a file system cut short needs before its first folder.
bool FatStructuresWithinImage(TSK_FS_INFO& fs);
// True when part of the file's data lies past the image's end.
bool FatDataPastEnd(TSK_FS_FILE& file);

}  // namespace tp::catalogue_tool
