// Runs tallyport-convert as a separate process, optionally under a file-size limit, and
// captures what it printed. The bad-input and fault tests use it to see the converter exactly as
// a script would.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/ordinary_user.h"

namespace tallyport::testing {

struct ConverterRun {
    // The exit status, or 128 plus the signal that ended the process.
    int status = -1;
    std::string out;
    std::string err;
    // The process did not end within the guard's time and was killed.
    bool hung = false;
    // The most memory the process held at once, in KiB.
    long peak_rss_kib = 0;
};

struct ConverterOptions {
    // RLIMIT_FSIZE in bytes, applied to the converter alone.
    std::optional<rlim_t> file_size_limit;
    // Whether passing the limit kills the process (SIGXFSZ) instead of failing the write.
    bool killed_at_limit = false;
    // Where standard output goes instead of being captured (a device such as /dev/full).
    std::filesystem::path standard_output;
    // Kill the converter (SIGKILL) once it has handed this many bytes to write calls.
    std::optional<std::uint64_t> kill_after_written;
    // Standard descriptors (0, 1, 2) closed when the converter starts, as by ">&-".
    std::vector<int> closed_descriptors;
    // Run the converter as the user "nobody" when the tests run as root, who may write any file.
    bool as_ordinary_user = false;
    // Variables set in the converter's environment, as NAME=VALUE.
    std::vector<std::string> environment;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The bytes a running process has handed to write calls so far (0 once it has ended).
inline std::uint64_t BytesWrittenBy(pid_t process) {
    std::ifstream io("/proc/" + std::to_string(process) + "/io");
    std::string line;
    while (std::getline(io, line)) {
        if (line.rfind("wchar:", 0) == 0) {
            return std::stoull(line.substr(6));
        }
    }
    return 0;
}

// Runs the converter with the arguments; its standard output and error go to files in
// capture_folder (outside the folder under test, so they never count as its files).
inline ConverterRun RunConverter(const std::vector<std::string>& arguments,
                                 const std::filesystem::path& capture_folder,
                                 const ConverterOptions& options = {}) {
    const std::filesystem::path out_path =
        options.standard_output.empty() ? capture_folder / "stdout" : options.standard_output;
    const std::filesystem::path err_path = capture_folder / "stderr";
    std::vector<std::string> words{TALLYPORT_CONVERTER};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0) {
            ::_exit(126);
        }
        for (const int descriptor : options.closed_descriptors) {
            ::close(descriptor);
        }
        for (const std::string& variable : options.environment) {
            const std::size_t equals = variable.find('=');
            ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        if (options.as_ordinary_user && !BecomeAnOrdinaryUser()) {
            ::_exit(126);
        }
        if (options.file_size_limit) {
            std::signal(SIGXFSZ, options.killed_at_limit ? SIG_DFL : SIG_IGN);
            const rlimit limit{*options.file_size_limit, *options.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ConverterRun run;
    if (child < 0) {
        return run;
    }
    // A guard against a converter that blocks (on a named pipe, say): generous, because a
    // loaded machine or a sanitizer build is slow, and only a hang should ever reach it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int wait_status = 0;
    rusage usage{};
    const auto poll_interval = options.kill_after_written ? std::chrono::microseconds(200)
                                                          : std::chrono::microseconds(10000);
    while (::wait4(child, &wait_status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::wait4(child, &wait_status, 0, &usage);
            run.hung = true;
            break;
        }
        if (options.kill_after_written && BytesWrittenBy(child) >= *options.kill_after_written) {
            ::kill(child, SIGKILL);
        }
        std::this_thread::sleep_for(poll_interval);
    }
    run.peak_rss_kib = usage.ru_maxrss;
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    if (options.standard_output.empty()) {
        run.out = ReadWholeFile(out_path);
    }
    run.err = ReadWholeFile(err_path);
    return run;
}

}  // namespace tallyport::testing
