// How the files made from an export's converted lines (the OFX statements, the QIF file, the
// list of institutions) are fed, by either road, and what an export that fed them came to.
#pragma once

#include <string_view>

#include "conversion/compose/file_conversion.h"
#include "conversion/roads/export_conversion.h"
#include "conversion/roads/export_stream.h"

namespace tallyport {

// Hands every converted line of the export at input to take, in one streaming pass; returns
// whether it is an export. verdict, when given, receives what the file showed of itself.
template <typename Take>
bool StreamLines(const ExportSource& input, ExportVerdict* verdict, Take& take) {
    ExportStream stream([&take](const ConvertedLine& line) { take.AddLine(line); });
    input.Read([&stream](std::string_view block) { stream.Convert(block); });
    stream.Finish();
    if (verdict != nullptr) {
        *verdict = stream.verdict();
    }
    return stream.verdict().IsExport();
}

// The same for an export the window has converted line by line.
template <typename Take>
bool HandOnConverted(const ConversionResult& converted, Take& take) {
    HandOnLines(converted, [&take](const ConvertedLine& line) { take.AddLine(line); });
    return converted.IsExport();
}

// What a file fed by an export came to, by the precedence every save keeps: not an export, then
// too many institutions, then no transaction; else converted.
template <typename File>
FileConversion OutcomeOf(bool export_file, const File& file) {
    if (!export_file) {
        return FileConversion::kNotAnExport;
    }
    if (file.TooManyInstitutions()) {
        return FileConversion::kTooManyInstitutions;
    }
    return file.HasTransactions() ? FileConversion::kConverted : FileConversion::kNoTransactions;
}

}  // namespace tallyport
