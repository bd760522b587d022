// How the fuzz targets state what must hold: a broken property prints what broke and aborts,
// which libFuzzer records as a crash (saving the input) and a corpus replay reports as a failure.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tallyport::fuzzing {

inline void Require(bool holds, std::string_view property) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(property.size()),
                     property.data());
        std::abort();
    }
}

}  // namespace tallyport::fuzzing
