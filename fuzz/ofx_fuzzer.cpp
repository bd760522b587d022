// Fuzz target for the OFX statements: any bytes that convert as an export are dealt into one OFX
// file as the command line and the window deal them, and the file is read back on its own. It
// must be well-formed UTF-8, its texts escaped (no bare <, > or & between the tags), each FITID
// present, at most 255 characters and unique within its account, and every converted transaction
// there with the amount its cells carry.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/csv/lines.h"
#include "conversion/ofx/statement_file.h"
#include "conversion/roads/export_conversion.h"
#include "conversion/rules/export_rules.h"
#include "fuzz/export_feed.h"
#include "fuzz/property.h"
#include "fuzz/utf8_oracle.h"

namespace {

using tallyport::fuzzing::Require;

// OFX 1.0.2 gives a FITID at most 255 characters.
constexpr std::size_t kMostFitidCharacters = 255;

// The text of element tag within text (up to the next tag), or nothing when it has none.
std::optional<std::string_view> ElementText(std::string_view text, std::string_view tag) {
    const std::size_t at = text.find(tag);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(at + tag.size());
    return rest.substr(0, rest.find('<'));
}

std::int64_t ReadAmount(std::string_view text) {
    std::int64_t amount = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, amount);
    Require(error == std::errc{} && stop == end, "TRNAMT holds a whole number");
    return amount;
}

// Between the tags: no bare < or >, and every & starts an entity.
void CheckEscaped(std::string_view ofx) {
    const std::size_t body = ofx.find("<OFX>");
    Require(body != std::string_view::npos, "the file holds <OFX>");
    std::string_view rest = ofx.substr(body);
    while (!rest.empty()) {
        Require(rest.front() == '<', "text between tags is escaped (no bare >)");
        const std::size_t close = rest.find('>');
        Require(close != std::string_view::npos, "every tag closes");
        const std::string_view tag = rest.substr(1, close - 1);
        Require(!tag.empty() && std::all_of(tag.begin(), tag.end(),
                                            [](char c) {
                                                return (c >= 'A' && c <= 'Z') ||
                                                       (c >= '0' && c <= '9') || c == '/' ||
                                                       c == '.';
                                            }),
                "a tag is a name and nothing else");
        rest.remove_prefix(close + 1);
        const std::size_t next = std::min(rest.find('<'), rest.size());
        const std::string_view text = rest.substr(0, next);
        Require(text.find('>') == std::string_view::npos, "no bare > between tags");
        for (std::size_t amp = text.find('&'); amp != std::string_view::npos;
             amp = text.find('&', amp + 1)) {
            const std::string_view entity = text.substr(amp);
            Require(entity.starts_with("&amp;") || entity.starts_with("&lt;") ||
                        entity.starts_with("&gt;"),
                    "every & starts an entity");
        }
        rest.remove_prefix(next);
    }
}

// A sum as a statement writes it, in decimal led by a minus sign below zero.
std::string Decimal(tallyport::ofx::AmountSum sum) {
    std::string digits;
    const bool negative = sum < 0;
    do {
        const int digit = static_cast<int>(sum % 10);
        digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
        sum /= 10;
    } while (sum != 0);
    return negative ? "-" + digits : digits;
}

// Each account's FITIDs unique and within their limit, its balance the sum of its amounts;
// every transaction's amount gathered. Bank statements come before credit-card statements.
std::vector<std::int64_t> CheckAccounts(std::string_view ofx) {
    std::vector<std::int64_t> amounts;
    std::set<std::string_view> accounts;
    const std::size_t cards = ofx.find("<CREDITCARDMSGSRSV1>");
    Require(
        cards == std::string_view::npos || ofx.find("<STMTRS>", cards) == std::string_view::npos,
        "banks come before cards");
    using Tags = std::pair<std::string_view, std::string_view>;
    for (const auto& [start, end] :
         {Tags("<STMTRS>", "</STMTRS>"), Tags("<CCSTMTRS>", "</CCSTMTRS>")}) {
        for (std::size_t at = ofx.find(start); at != std::string_view::npos;
             at = ofx.find(start, at + 1)) {
            const std::string_view statement = ofx.substr(at, ofx.find(end, at) - at);
            const std::optional<std::string_view> account = ElementText(statement, "<ACCTID>");
            Require(account && !account->empty(), "each statement names its account");
            Require(accounts.insert(*account).second, "each account has one statement");
            std::set<std::string_view> ids;
            tallyport::ofx::AmountSum sum = 0;
            for (std::size_t transaction = statement.find("<STMTTRN>");
                 transaction != std::string_view::npos;
                 transaction = statement.find("<STMTTRN>", transaction + 1)) {
                const std::string_view text = statement.substr(transaction);
                const std::optional<std::string_view> id = ElementText(text, "<FITID>");
                Require(id && !id->empty(), "each transaction has a FITID");
                Require(id->size() <= kMostFitidCharacters, "a FITID is at most 255 characters");
                Require(ids.insert(*id).second, "FITIDs are unique within their account");
                const std::optional<std::string_view> amount = ElementText(text, "<TRNAMT>");
                Require(amount.has_value(), "each transaction has an amount");
                amounts.push_back(ReadAmount(*amount));
                sum += amounts.back();
            }
            const std::optional<std::string_view> balance = ElementText(statement, "<BALAMT>");
            Require(balance && *balance == Decimal(sum), "the balance is the sum of the amounts");
        }
    }
    return amounts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const tallyport::books::AccountTable defaults;
    tallyport::ofx::StatementFile file(defaults);
    const std::optional<std::vector<std::int64_t>> fed =
        tallyport::fuzzing::FeedExport(bytes, file);
    if (!fed) {
        return 0;
    }
    std::vector<std::int64_t> expected = *fed;
    const std::string ofx = tallyport::fuzzing::WrittenText(file);
    Require(tallyport::fuzzing::WellFormedUtf8(ofx, false), "the file is well-formed UTF-8");
    CheckEscaped(ofx);
    std::vector<std::int64_t> amounts = CheckAccounts(ofx);
    std::sort(amounts.begin(), amounts.end());
    std::sort(expected.begin(), expected.end());
    Require(amounts == expected, "every converted transaction is there with its amount");
    return 0;
}
