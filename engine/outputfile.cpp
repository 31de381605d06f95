/*
 * Writes output files with every step checked; any failure ends the process through FatalErrorF,
 * naming the file and the system's reason.
 */
#include "outputfile.h"

#include "fatalerror.h"

#include <cerrno>
#include <cstring>

namespace {

[[noreturn]] void writeFailed(const char* fileName, int error) {
    // An errno of 0 means the library gave no reason, so a generic text is shown.
    FatalErrorF("Output error: cannot write %s: %s.", fileName,
                error != 0 ? std::strerror(error) : "write error");
}

} // namespace

void WriteOutputFile(const std::string& fileName, std::string_view content, bool append) {
    std::FILE* file = OpenOutputFile(fileName.c_str(), append ? "ab" : "wb");
    // Cleared so that an errno left by earlier calls is not reported as this write's reason.
    errno = 0;
    if (!content.empty() &&
        std::fwrite(content.data(), 1, content.size(), file) != content.size()) {
        const int error = errno;
        // The file is closed before the process ends, since writeFailed does not return.
        std::fclose(file);
        writeFailed(fileName.c_str(), error);
    }
    CloseOutputFile(file, fileName.c_str());
}

std::FILE* OpenOutputFile(const char* fileName, const char* mode) {
    errno = 0;
    std::FILE* file = std::fopen(fileName, mode);
    if (!file)
        writeFailed(fileName, errno);
    return file;
}

void CloseOutputFile(std::FILE* file, const char* fileName) {
    // A failed fprintf leaves the error flag (and its reason in errno); buffered bytes fail only
    // at the flush or close.
    const bool failedBefore = std::ferror(file) != 0;
    // errno is saved before fflush and fclose can overwrite it.
    const int earlierError = errno;
    errno = 0;
    const bool flushFailed = std::fflush(file) != 0;
    const int flushError = errno;
    errno = 0;
    const bool closeFailed = std::fclose(file) != 0;
    const int closeError = errno;
    if (failedBefore)
        writeFailed(fileName, earlierError);
    if (flushFailed || closeFailed)
        writeFailed(fileName, flushError != 0 ? flushError : closeError);
}
