// The system side of converting a file in one pass: reading it block by block, and saving text
// that arrives in chunks beside the target until it is known to be worth keeping.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace tallyport {

// Takes one piece of text; returns false when it could not be written (the rest is then lost).
using ChunkWrite = std::function<bool(std::string_view)>;
// Produces a whole text into a ChunkWrite; returns whether the text is to be kept.
using TextProducer = std::function<bool(const ChunkWrite&)>;

// How a save holds its text until it replaces the target.
enum class Staging {
    // An unnamed file in the target's folder where the system offers one (a process killed
    // before the rename leaves nothing behind), a named temporary file elsewhere.
    kUnnamedWherePossible,
    // Always a temporary file with a name of its own beside the target.
    kNamed,
};

// Saves the produced text at path, replacing any file there only once it is safely on disk.
// Nothing is replaced when the producer does not keep its text or throws. Failures to create or
// write come only after the producer, so its own failures take precedence: FileError with
// "Unable to create file \"...\"" or "Stream write error".
void SaveText(const std::filesystem::path& path, const TextProducer& produce,
              Staging staging = Staging::kUnnamedWherePossible);

// Reads the file at path from start to end, handing each block to take. Throws FileError with
// "Unable to open file \"...\"" or "Stream read error".
void ReadInBlocks(const std::filesystem::path& path,
                  const std::function<void(std::string_view)>& take);

}  // namespace tallyport
