// Money Forward exports written for a test from rows given in UTF-8: in CP932 with every cell
// quoted, as Money Forward writes them, or as a spreadsheet saves them again (bare cells, short
// dates, UTF-8 with or without a byte-order mark); nine columns or ten.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <stdexcept>
#include <string>
#include <vector>

namespace tallyport::testing {

struct ExportRow {
    std::string date;  // as 2024/01/05; a spreadsheet writes it as 2024/1/5
    std::string description;
    std::string amount;
    std::string institution;
    std::string major = "食費";
    std::string minor = "食料品";
    std::string memo;
    std::string id;              // the tenth column, in ten-column exports
    std::string transfer = "0";  // 振替: "1" for a move between the user's own accounts
};

enum class ExportForm {
    kMoneyForward,      // CP932, every cell quoted, ten columns
    kMoneyForwardNine,  // the same without the ID column
    kExcelCp932,        // CP932, bare cells where they need no quotes, short dates
    kSheetsUtf8,        // the same in UTF-8 without a byte-order mark
    kExcelUtf8Bom,      // in UTF-8 with one
};

inline std::string ToCp932(const std::string& utf8) {
#ifdef _WIN32
    std::wstring wide(utf8.size() + 1, L'\0');
    wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(
        CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
        static_cast<int>(wide.size()))));
    std::string output(utf8.size() * 2 + 1, '\0');
    BOOL lossy = FALSE;
    output.resize(static_cast<std::size_t>(
        ::WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), output.data(),
                              static_cast<int>(output.size()), nullptr, &lossy)));
    if (lossy) {
        throw std::runtime_error("not in CP932: " + utf8);
    }
    return output;
#else
    iconv_t converter = ::iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("no CP932 conversion");
    }
    std::string input = utf8;
    std::string output(utf8.size() * 2 + 1, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t in_left = input.size();
    std::size_t out_left = output.size();
    const std::size_t result = ::iconv(converter, &in, &in_left, &out, &out_left);
    ::iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("not in CP932: " + utf8);
    }
    output.resize(output.size() - out_left);
    return output;
#endif
}

// 2024/01/05 as a spreadsheet writes it: 2024/1/5.
inline std::string ShortDate(const std::string& date) {
    if (date.size() != 10 || date[4] != '/' || date[7] != '/') {
        return date;
    }
    const auto part = [](std::string digits) {
        return digits[0] == '0' ? digits.substr(1) : digits;
    };
    return date.substr(0, 5) + part(date.substr(5, 2)) + "/" + part(date.substr(8, 2));
}

inline std::string ExportText(const std::vector<ExportRow>& rows, ExportForm form) {
    const bool quoted = form == ExportForm::kMoneyForward || form == ExportForm::kMoneyForwardNine;
    const bool with_id = form != ExportForm::kMoneyForwardNine;
    const auto cell = [quoted](const std::string& text) {
        const bool needs_quotes = text.find_first_of(",\"") != std::string::npos;
        if (!quoted && !needs_quotes) {
            return text;
        }
        std::string cell = "\"";
        for (const char byte : text) {
            cell += byte == '"' ? "\"\"" : std::string(1, byte);
        }
        return cell + "\"";
    };
    std::vector<std::string> header = {"計算対象", "日付",   "内容", "金額（円）", "保有金融機関",
                                       "大項目",   "中項目", "メモ", "振替"};
    if (with_id) {
        header.push_back("ID");
    }
    std::string text;
    for (std::size_t index = 0; index < header.size(); ++index) {
        text += index > 0 ? "," : "";
        text += cell(header[index]);
    }
    text += "\r\n";
    for (const ExportRow& row : rows) {
        std::vector<std::string> cells = {"1",
                                          quoted ? row.date : ShortDate(row.date),
                                          row.description,
                                          row.amount,
                                          row.institution,
                                          row.major,
                                          row.minor,
                                          row.memo,
                                          row.transfer};
        if (with_id) {
            cells.push_back(row.id);
        }
        for (std::size_t index = 0; index < cells.size(); ++index) {
            text += index > 0 ? "," : "";
            text += cell(cells[index]);
        }
        text += "\r\n";
    }
    switch (form) {
        case ExportForm::kSheetsUtf8:
            return text;
        case ExportForm::kExcelUtf8Bom:
            return "\xEF\xBB\xBF" + text;
        default:
            return ToCp932(text);
    }
}

}  // namespace tallyport::testing
