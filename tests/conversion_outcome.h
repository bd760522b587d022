// What converting some bytes comes to, as the user would see it, by either road: the one record
// the streaming tests and the streaming fuzzer hold the two roads equal by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/base/errors.h"
#include "conversion/compose/failure_advice.h"
#include "conversion/csv/line_writer.h"
#include "conversion/csv/lines.h"
#include "conversion/roads/export_conversion.h"
#include "conversion/roads/export_stream.h"
#include "conversion/rules/export_rules.h"

namespace tallyport::testing {

struct Outcome {
    std::string text;
    std::int32_t lastFieldCount = 0;
    std::string failure;
    std::uint64_t failing_line = 0;
    // What the user is told below a failure or a refusal: all that the failure or the verdict
    // carries for it.
    std::string advice;
    bool operator==(const Outcome&) const = default;
};

inline Outcome FailedOutcome(const ConversionError& error) {
    return Outcome{"", 0, error.message(), error.line_number(), FailureAdvice(error)};
}

inline std::string RefusalAdvice(const ExportVerdict& verdict) {
    return verdict.IsExport() ? std::string() : NotExportAdvice(verdict);
}

// The line-list road: LoadLines' breaking, ConvertExport and SaveLines' text.
inline Outcome ByLines(std::string_view bytes) {
    Outcome outcome;
    try {
        const ConversionResult result = ConvertExport(LineList::FromText(std::string(bytes)));
        WriteLinesInChunks(result.lines, [&outcome](std::string_view piece) {
            outcome.text.append(piece);
            return true;
        });
        outcome.lastFieldCount = result.lastFieldCount;
        outcome.advice = RefusalAdvice(result);
    } catch (const ConversionError& error) {
        outcome = FailedOutcome(error);
    }
    return outcome;
}

// The streaming road, fed in blocks of block_size; with a writer that fails, no text is kept.
template <typename Scanner>
Outcome ByStream(std::string_view bytes, std::size_t block_size, bool writer_fails = false) {
    Outcome outcome;
    try {
        BasicExportStream<Scanner> stream([&outcome, writer_fails](std::string_view chunk) {
            outcome.text.append(writer_fails ? std::string_view() : chunk);
            return !writer_fails;
        });
        for (std::size_t start = 0; start < bytes.size(); start += block_size) {
            stream.Convert(bytes.substr(start, block_size));
        }
        outcome.lastFieldCount = stream.Finish();
        outcome.advice = RefusalAdvice(stream.verdict());
    } catch (const ConversionError& error) {
        outcome = FailedOutcome(error);
    }
    return outcome;
}

}  // namespace tallyport::testing
