// Another process that holds a file open as a spreadsheet program holds the file it shows
// (tests/file_holder.cpp), for the Windows tests of files that cannot be read or replaced.
#pragma once

#include <windows.h>

#include <filesystem>
#include <initializer_list>
#include <string>

namespace tallyport::testing {

// Runs file_holder.exe from the test executable's own folder with the given file as its argument,
// joined to it by two pipes. The constructor blocks until the helper answers with a line or its
// output closes, so a test can check holding() at once and then act on the file. Release ends the
// helper by closing its input; the destructor calls it too.
class HoldingProcess {
  public:
    explicit HoldingProcess(const std::filesystem::path& file) {
        std::wstring own(MAX_PATH, L'\0');
        own.resize(::GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
        const std::filesystem::path holder =
            std::filesystem::path(own).parent_path() / "file_holder.exe";
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE its_input = INVALID_HANDLE_VALUE;
        HANDLE its_output = INVALID_HANDLE_VALUE;
        // Both ends of each pipe start out inheritable, and this process's ends lose that below: a
        // helper that inherited the writing end of its own input would never see that input end.
        if (!::CreatePipe(&its_input, &input_, &inherited, 0) ||
            !::CreatePipe(&output_, &its_output, &inherited, 0)) {
            return;
        }
        ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = its_input;
        startup.hStdOutput = its_output;
        startup.hStdError = its_output;
        // The quotes keep a path with spaces as one argument, and CreateProcessW needs a buffer it
        // may write to.
        std::wstring command = L"\"" + holder.wstring() + L"\" \"" + file.wstring() + L"\"";
        const bool started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                              nullptr, nullptr, &startup, &process_);
        ::CloseHandle(its_input);
        ::CloseHandle(its_output);
        std::string answer;
        char byte = 0;
        DWORD got = 0;
        // With this process's copies of the helper's ends closed, a helper that exits without
        // answering makes ReadFile fail instead of blocking forever.
        while (started && ::ReadFile(output_, &byte, 1, &got, nullptr) && got > 0 && byte != '\n') {
            answer.push_back(byte);
        }
        holding_ = answer == "held";
    }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;
    ~HoldingProcess() { Release(); }

    bool holding() const { return holding_; }
    // Closes its standard input, which ends it, and waits until it has.
    void Release() {
        for (HANDLE* handle : {&input_, &output_}) {
            if (*handle != INVALID_HANDLE_VALUE) {
                ::CloseHandle(*handle);
                *handle = INVALID_HANDLE_VALUE;
            }
        }
        if (process_.hProcess != nullptr) {
            ::WaitForSingleObject(process_.hProcess, 30000);
            ::CloseHandle(process_.hProcess);
            ::CloseHandle(process_.hThread);
            // Cleared so that a second Release, as from the destructor after a test's own call,
            // finds nothing to wait for or close.
            process_ = {};
        }
        holding_ = false;
    }

  private:
    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE output_ = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION process_{};
    bool holding_ = false;
};

}  // namespace tallyport::testing
