#pragma once
// The check of a corrupted download for a known virus: byte signatures,
// stored scrambled with their virus names, searched in a file. The table
// of signatures is empty (none are known), so IsSpecificVirus answers 0;
// the search and the scrambling work on signatures of the caller's own.

#include "common/export.h"

// 1 when the file holds one of the table's signatures; virusName then gets
// a new copy of its name (delete[]), else null.
COMMON_API long IsSpecificVirus(char const* fileName, char*& virusName);
// Looks for the decoded signature at every offset of data where it fits
// whole; on a match virusName gets the decoded name (delete[]) and the
// result is 1.
COMMON_API long IsSpecificVirus_SearchMatch(char* data, unsigned long size, char* signature, char* name, char*& virusName);
// New copies (delete[]) with a fixed amount added to or taken from every
// byte; null when the copy cannot be allocated.
COMMON_API char* IsSpecificVirus_EncodeString(char* text);
COMMON_API char* IsSpecificVirus_DecodeString(char* text);
