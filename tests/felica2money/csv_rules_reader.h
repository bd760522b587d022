// Reads a FeliCa2Money CSV rule file (<CsvRules><Rule>...</Rule></CsvRules>) the way FeliCa2Money
// loads it, so the tests can hold the shipped rules against the converter's real output.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/errors.h"

namespace tallyport::felica2money {

// XML this reader does not understand. It handles the plain subset a rule file needs (elements
// without attributes, text, the five named entities, comments, the XML declaration) and refuses
// everything else rather than guess.
class RuleFileError : public Failure {
  public:
    using Failure::Failure;
};

struct CsvRule {
    // Each child element's name and text, as FeliCa2Money takes them: the value of the element's
    // first child (empty for an empty element); a later element of the same name wins.
    std::map<std::string, std::string> settings;
    // FeliCa2Money reads every child node of a Rule as an element: a comment or text among them
    // makes it reject the whole file.
    bool hasOnlyElementChildren = true;

    bool Has(const std::string& name) const { return settings.contains(name); }
    const std::string& Setting(const std::string& name) const;
};

// Every <Rule> element of the document, in document order. Throws RuleFileError for malformed XML
// or XML outside the supported subset.
std::vector<CsvRule> ReadCsvRules(std::string_view xml);

// The column names of a Format setting: split at commas and tabs, each name trimmed of blanks.
std::vector<std::string> SplitFormat(std::string_view format);

}  // namespace tallyport::felica2money
