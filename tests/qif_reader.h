// QIF read back as a money program reads it, for the tests and the fuzzer: accounts from
// `!Account`, the categories listed under `!Type:Cat`, and each record's fields, with every line
// that is no known field noted as a fault.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tallyport::testing {

struct QifRecord {
    std::string account;
    std::string date;
    std::int64_t amount = 0;
    std::string payee;
    std::string memo;
    // L's value: a category, or [an account] for a transfer.
    std::string category;
};

struct QifBook {
    // In the order the file first declares them, each with its type (Bank, CCard).
    std::vector<std::pair<std::string, std::string>> accounts;
    // Accounts declared only after the first transaction, as a reader would first meet them.
    std::vector<std::string> declared_late;
    // Listed categories and whether each is income.
    std::map<std::string, bool> categories;
    std::vector<QifRecord> records;
    // Lines that fit nowhere: none in a sound file.
    std::vector<std::string> faults;
};

inline QifBook ReadQif(std::string_view text) {
    QifBook book;
    enum class Section { kNone, kCategories, kAccount, kTransactions } section = Section::kNone;
    QifRecord record;
    std::string category;
    bool income = false;
    std::string account_name;
    std::string account_type;
    std::string current_account;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        if (end == text.npos) {
            book.faults.emplace_back("a line without CR LF: " + std::string(text));
            break;
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 2);
        if (line == "!Type:Cat") {
            section = Section::kCategories;
            continue;
        }
        if (line == "!Account") {
            section = Section::kAccount;
            continue;
        }
        if (line == "!Type:Bank" || line == "!Type:CCard") {
            section = Section::kTransactions;
            continue;
        }
        if (line.empty()) {
            book.faults.emplace_back("an empty line");
            continue;
        }
        const char code = line[0];
        const std::string value(line.substr(1));
        if (code == '^') {
            if (!value.empty()) {
                book.faults.emplace_back(std::string(line));
            }
            if (section == Section::kCategories) {
                book.categories[category] = income;
                category.clear();
                income = false;
            } else if (section == Section::kAccount) {
                const auto known = std::find_if(
                    book.accounts.begin(), book.accounts.end(),
                    [&account_name](const auto& account) { return account.first == account_name; });
                if (known == book.accounts.end()) {
                    book.accounts.emplace_back(account_name, account_type);
                    if (!book.records.empty()) {
                        book.declared_late.push_back(account_name);
                    }
                } else if (known->second != account_type) {
                    book.faults.push_back("an account declared with two types: " + account_name);
                }
                current_account = account_name;
            } else if (section == Section::kTransactions) {
                record.account = current_account;
                book.records.push_back(record);
                record = QifRecord();
            }
            continue;
        }
        bool known = true;
        switch (section) {
            case Section::kCategories:
                code == 'N'                    ? void(category = value)
                : code == 'I' && value.empty() ? void(income = true)
                : code == 'E' && value.empty() ? void(income = false)
                                               : void(known = false);
                break;
            case Section::kAccount:
                code == 'N'   ? void(account_name = value)
                : code == 'T' ? void(account_type = value)
                              : void(known = false);
                break;
            case Section::kTransactions:
                if (code == 'D') {
                    record.date = value;
                } else if (code == 'T') {
                    record.amount = std::stoll(value);
                } else if (code == 'P') {
                    record.payee = value;
                } else if (code == 'M') {
                    record.memo = value;
                } else if (code == 'L') {
                    record.category = value;
                } else {
                    known = false;
                }
                break;
            case Section::kNone:
                known = false;
                break;
        }
        if (!known) {
            book.faults.emplace_back(std::string(line));
        }
    }
    return book;
}

}  // namespace tallyport::testing
