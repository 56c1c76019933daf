#pragma once
// Reads the plain (decoded) header of a 7z archive into a database: its
// main streams and the files info, and ties every file with data to its
// folder and its piece of the folder's output.

#include "Archive/7Z/SevenZipByteReader.h"
#include "Archive/7Z/SevenZipDatabase.h"
#include "Archive/7Z/SevenZipError.h"

namespace SevenZipHeaderParser {

// Reads from just after the Header id up to and including its End.
SevenZipError parseHeader(SevenZipByteReader& reader, SevenZipDatabase& database);

} // namespace SevenZipHeaderParser
