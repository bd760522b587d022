// Fuzz target for the QIF file: any bytes that convert as an export are made into one QIF file as
// the command line and the window make it, and the file is read back on its own. It must be
// well-formed UTF-8, every line a field of its section with every record ended, every account
// declared with one type before the first transaction, each transfer naming one of them, and every
// converted transaction there exactly once with its amount: a transfer's record stands for its own
// row and, with the opposite amount, for its other side.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/csv/lines.h"
#include "conversion/qif/qif_file.h"
#include "conversion/roads/export_conversion.h"
#include "fuzz/export_feed.h"
#include "fuzz/property.h"
#include "fuzz/utf8_oracle.h"
#include "tests/qif_reader.h"

namespace {

using tallyport::fuzzing::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const tallyport::books::AccountTable defaults;
    tallyport::qif::QifFile file(defaults, nullptr, tallyport::qif::QifFile::Identities::kNone);
    const std::optional<std::vector<std::int64_t>> fed =
        tallyport::fuzzing::FeedExport(bytes, file);
    if (!fed) {
        return 0;
    }
    std::vector<std::int64_t> expected = *fed;
    Require(file.new_transactions() == expected.size(), "every transaction is new");
    const std::string qif = tallyport::fuzzing::WrittenText(file);
    Require(tallyport::fuzzing::WellFormedUtf8(qif, false), "the file is well-formed UTF-8");
    const tallyport::testing::QifBook book = tallyport::testing::ReadQif(qif);
    Require(book.faults.empty(), "every line is a field of its section");
    Require(book.declared_late.empty(), "every account is declared before the first transaction");
    std::set<std::string> accounts;
    for (const auto& [name, type] : book.accounts) {
        Require(type == "Bank" || type == "CCard", "each account is a bank or a card");
        accounts.insert(name);
    }
    std::vector<std::int64_t> amounts;
    for (const tallyport::testing::QifRecord& record : book.records) {
        amounts.push_back(record.amount);
        const std::string& category = record.category;
        if (category.starts_with('[')) {
            Require(category.ends_with(']'), "a transfer names its account whole");
            const std::string other = category.substr(1, category.size() - 2);
            Require(accounts.contains(other), "a transfer names an account the file declares");
            Require(other != record.account, "a transfer goes to another account");
            amounts.push_back(
                static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(record.amount)));
        } else {
            Require(category.find_first_of("[]/") == std::string::npos,
                    "a category holds no transfer or class");
        }
    }
    std::sort(amounts.begin(), amounts.end());
    std::sort(expected.begin(), expected.end());
    Require(amounts == expected, "every converted transaction is there once with its amount");
    return 0;
}
