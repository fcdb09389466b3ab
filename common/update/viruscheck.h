#pragma once
// The check of a corrupted download for a known virus: byte signatures,
// stored scrambled with their virus names, searched in a file. The table
// of signatures is empty (none are known), so IsSpecificVirus answers 0;
// the search and the scrambling work on signatures of the caller's own.

// 1 when the file holds one of the table's signatures; virusName then gets
// a new copy of its name (delete[]), else null.
long IsSpecificVirus(char const* fileName, char*& virusName);
// Looks for the decoded signature at every offset of data where it fits
// whole; on a match virusName gets the decoded name (delete[]) and the
// result is 1.
long IsSpecificVirus_SearchMatch(char* data, unsigned long size, char* signature, char* name, char*& virusName);
// New copies (delete[]) with a fixed amount added to or taken from every
// byte; null when the copy cannot be allocated.
char* IsSpecificVirus_EncodeString(char* text);
char* IsSpecificVirus_DecodeString(char* text);
