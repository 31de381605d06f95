/*
 * Runs a program as a child process for tests. The child takes its input from /dev/null and writes
 * its output and error streams into two temporary files. It then changes to the given directory,
 * adds the environment entries, optionally caps file sizes and calls execv. The parent waits,
 * reads both files into the result and removes them.
 */
#include "processrun.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace enginetest {

namespace {

// Reads a whole file as bytes. A file that cannot be opened yields an empty string.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& directory,
                         const std::vector<std::string>& environment, long long fileSizeLimit) {
    // Output goes to files beside the working directory, so a large output cannot block the
    // child on a full pipe.
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() /
        ("topax-run-" + std::to_string(::getpid()) + "-" + directory.filename().string());
    // The name holds this process's id and the directory's last component, so concurrent test
    // processes, and runs in different scratch directories, use different files.
    const std::string outFile = base.string() + ".out";
    const std::string errFile = base.string() + ".err";

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // execv wants mutable char pointers. These point into argv's strings, so argv must stay
    // unchanged until execv.
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    ProcessResult result;
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Any setup failure exits with 127, the same code as a failed execv, so the parent reports
        // exit code 127.
        if (in < 0 || out < 0 || err < 0 || ::chdir(directory.c_str()) != 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // An entry without '=' sets the variable to an empty string.
        for (const std::string& entry : environment) {
            const auto equals = entry.find('=');
            ::setenv(entry.substr(0, equals).c_str(),
                     equals == std::string::npos ? "" : entry.c_str() + equals + 1, 1);
        }
        if (fileSizeLimit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                               static_cast<rlim_t>(fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(127);
        }
        ::execv(program.c_str(), pointers.data());
        ::_exit(127);
    }
    // When fork fails the result keeps exitCode -1 and empty output.
    if (child < 0)
        return result;
    int status = 0;
    // Waits again when a signal interrupts waitpid.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal leaves exitCode at -1.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = slurp(outFile);
    result.err = slurp(errFile);
    std::error_code ignored;
    std::filesystem::remove(outFile, ignored);
    std::filesystem::remove(errFile, ignored);
    return result;
}

} // namespace enginetest
