#pragma once

#include <cstdio>
#include <string>
#include <string_view>

/// Writes content to the named file in binary, replacing it (or appending to it with append).
/// Opening, writing, flushing and closing are each checked: a full disk, a file-size limit or a
/// file that cannot be opened ends the process through FatalError naming the file and the
/// system's reason, so no run goes on writing empty or partial files.
void WriteOutputFile(const std::string& fileName, std::string_view content, bool append = false);

/// Opens a file that is written piece by piece with std::fprintf; a failure to open ends the
/// process through FatalError naming the file and the system's reason.
std::FILE* OpenOutputFile(const char* fileName, const char* mode);

/// Flushes and closes a file opened by OpenOutputFile; a write error met on the way or at the
/// close ends the process through FatalError naming the file and the system's reason.
void CloseOutputFile(std::FILE* file, const char* fileName);
