// The converter's dealings with the system that differ between Windows and POSIX systems: how
// its arguments arrive and how text reaches the console.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyport::cli {

// The arguments after the program name: UTF-8 on Windows, whatever the console's code page;
// on POSIX systems the bytes as given.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes text, bytes unchanged where the stream is a file or pipe, so that a script reads a
// message quoting a file's bytes as those bytes. On a terminal that shows UTF-8 (any Windows
// console) text that is not UTF-8 is taken for CP932, the encoding of Money Forward's exports,
// and shown decoded; a Windows console is given the text as UTF-16, legible in any code page.
// Returns whether the stream took all of it.
bool WriteText(std::FILE* stream, std::string_view text);

// Makes the standard streams pass bytes unchanged, so that an export read from standard input,
// the converted file and the messages are the same bytes on every system (Windows would turn
// CR LF into LF on the way in and LF into CR LF on the way out).
void UseBinaryStandardStreams();

// Puts a stand-in on each standard stream's descriptor that is closed, so that no file the
// converter opens takes its number and receives what was meant for the stream. The stand-in
// takes nothing in the stream's direction: writing to a closed standard output still fails.
void KeepClosedStandardStreamsClosed();

// The folder the window keeps what it remembers in, under tallyport/ (its table of accounts), as
// Qt finds its generic configuration folder: %LOCALAPPDATA% on Windows, $XDG_CONFIG_HOME or
// ~/.config on POSIX systems. Empty where the environment names none.
std::filesystem::path WindowSettingsFolder();

}  // namespace tallyport::cli
