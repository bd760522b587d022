// How converted text leaves the conversion: handed on in chunks to whoever stores it. Kept apart
// from the file functions so the conversion engine depends on nothing else.
#pragma once

#include <functional>
#include <string_view>

namespace tallyport {

// Takes one piece of text; returns false when it could not be written (the rest is then lost).
using ChunkWrite = std::function<bool(std::string_view)>;

}  // namespace tallyport
