// The program's report of a failure that no command handled: every exception that leaves a
// click or a drop ends up here, so none crosses Qt's event loop.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "conversion/base/errors.h"
#include "conversion/compose/failure_advice.h"

class QWidget;

// Exit status of the program when the user ends it from the failure report.
inline constexpr int kEndedAfterFailureExitCode = 1;

// Failure messages may quote a file's bytes. Money Forward writes CP932, so bytes that are not
// valid UTF-8 are read as CP932.
QString DecodeMessageBytes(std::string_view bytes);

// The message as the report shows it: decoded, with a full stop added when it has none.
QString FailureReportMessage(std::string_view message);

// Where in the file a failure happened, as the report's second line: "ファイルの N 行目".
QString FailureLineText(std::uint64_t line_number);

// The report's line naming the file that was being converted.
QString ConvertedFileText(const QString& file);

// Shows the report modally over parent: the message on the first line, the line of the file it
// concerns below it (when line_number is not 0), what is wrong and what to do (advice, UTF-8,
// when there is any), the file being converted (when file is not empty), then what the buttons
// do. OK and Escape return; Cancel asks the application to end with kEndedAfterFailureExitCode
// as soon as control is back in its event loop.
void ReportFailure(QWidget* parent, std::string_view message, std::uint64_t line_number = 0,
                   std::string_view advice = {}, const QString& file = QString());

// Runs command and hands any exception it throws to ReportFailure, naming file: what file holds
// once the exception is caught.
template <typename Command>
void RunReportingFailures(QWidget* parent, Command&& command, const QString& file = QString()) {
    try {
        command();
    } catch (const tallyport::ConversionError& failure) {
        ReportFailure(parent, failure.message(), failure.line_number(),
                      tallyport::FailureAdvice(failure), file);
    } catch (const tallyport::Failure& failure) {
        ReportFailure(parent, failure.message(), 0, tallyport::FailureAdvice(failure), file);
    } catch (const std::exception& failure) {
        ReportFailure(parent, failure.what(), 0, tallyport::FailureAdvice(failure), file);
    } catch (...) {
        ReportFailure(parent, "Unknown failure", 0, {}, file);
    }
}
