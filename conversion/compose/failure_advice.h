// The line of explanation and advice that every front end shows below a failure's or refusal's
// own message, in Japanese: what is wrong with the file and what the user can do about it.
#pragma once

#include <exception>
#include <filesystem>
#include <string>

#include "conversion/rules/export_rules.h"

namespace tallyport {

// Below a failure's message (and below the line it concerns). Empty when there is nothing a user
// could act on.
std::string FailureAdvice(const std::exception& failure);

// Below kNotConvertibleText: why the file is not an export.
std::string NotExportAdvice(const ExportVerdict& verdict);

// Below kFileNotFoundText: the path, and what stands there instead of a file.
std::string MissingFileAdvice(const std::filesystem::path& path);

}  // namespace tallyport
