/*
 * Turns a failure, a refused file's verdict or a missing path into one piece of Japanese advice
 * for the user. FailureAdvice sorts an exception by its dynamic type and passes it to the helper
 * for that type, which switches on the fault, problem or reason it carries. File failures are
 * first divided into saving and reading, because the same reason needs different advice in each.
 * NotExportAdvice and MissingFileAdvice work from what was seen of the file or path instead of
 * from an exception. Nothing is kept between calls, and an empty string means there is no advice
 * to show.
 */
#include "conversion/compose/failure_advice.h"

#include <new>
#include <string_view>
#include <system_error>

#include "conversion/base/errors.h"
#include "conversion/base/path_text.h"

namespace tallyport {
namespace {

// Every advice names the columns of a Money Forward export the same way.
constexpr std::string_view kExportColumns =
    "Money Forward の CSV は 9 列（ID 列のある今の形式は 10 列）";

std::string Quoted(const std::filesystem::path& path) { return "「" + PathText(path) + "」"; }

std::string LineAdvice(const ConversionError& failure) {
    switch (failure.fault()) {
        case ConversionError::Fault::kTooFewFields:
            // An open quote on the line before explains the short line better than its field count
            // does: a row broken inside a cell leaves a remainder with too few fields, though no
            // column is missing. So this is asked first, and the count is given only otherwise.
            if (failure.follows_open_quote()) {
                return "前の行で引用符 \" で始まるセルが閉じずに改行されています。"
                       "セルの中の改行（Excel の Alt+Enter）で 1 行が分かれたものです。"
                       "そのセルの改行を消して 1 行にし、保存し直してください。";
            }
            return "この行には項目が " + std::to_string(failure.field_count()) +
                   " 個しかありません（" + std::string(kExportColumns) +
                   "です）。行を直すか、要らない行なら削除してください。";
        case ConversionError::Fault::kInvalidAmount:
            return "4 列目の金額が円の整数ではありません"
                   "（桁区切りの「1,500」、「¥」、全角数字、小数点は読めません）。"
                   "表計算ソフトで金額の列の書式を「標準」にして、CSV で保存し直してください。";
        case ConversionError::Fault::kInvalidDate:
            return "2 列目の日付が暦にない日です（「2024/1/5」や「2024/01/05」の形で読みます）。"
                   "日付を直して保存し直してください。";
        case ConversionError::Fault::kOther:
            break;
    }
    // Reached for kOther, which has no advice. The switch has no default, so a compiler can warn
    // when a new fault is not handled.
    return {};
}

// The file a failure names, for the advice below it.
std::string NamedFile(const std::filesystem::path& path) {
    return path.empty() ? "ファイル" : Quoted(path);
}

// A file another program holds open: closing it there is the way, for reading too, which waits
// until nobody may change the file while it is read.
std::string HeldOpenAdvice(const std::filesystem::path& path, bool saving) {
    if (saving) {
        return "保存先の" + NamedFile(path) +
               "はほかのプログラムが開いています。"
               "Excel などで開いている場合は閉じてから、もう一度保存してください。";
    }
    return NamedFile(path) +
           "はほかのプログラムが開いています（書き換えられるかもしれないファイルは読みません）。"
           "Excel などで開いている場合は閉じてから、もう一度選んでください。";
}

std::string SaveAdvice(const FileError& failure) {
    switch (failure.reason()) {
        case FileReason::kNoSuchFolder: {
            const std::filesystem::path& path = failure.path();
            // A bare name such as "out.csv" has no parent path, so the folder is mentioned without
            // a name instead of with empty brackets; "/data/x/out.csv" gives フォルダー「/data/x」.
            const std::string folder =
                path.has_parent_path() ? "フォルダー" + Quoted(path.parent_path()) : "フォルダー";
            return "保存先の" + folder + "がありません。保存先を選び直してください。";
        }
        case FileReason::kNotAllowed:
            return "保存先のフォルダーに書き込む権限がありません。書き込めるフォルダー（ドキュメン"
                   "トなど）"
                   "を選んでください。";
        case FileReason::kNameTooLong:
            return "ファイル名が長すぎて、システムの上限を超えています。短い名前を選んでください。";
        case FileReason::kDiskFull:
            return "ディスクの空きが足りません。空きを作るか、別のドライブに保存してください。";
        case FileReason::kFileTooLarge:
            return "保存先のドライブに置ける大きさを超えています（FAT32 のドライブは 4 GB "
                   "まで）。NTFS など"
                   "のドライブに保存してください。";
        case FileReason::kNotAFile:
            return "保存先の名前はフォルダーや装置で、ファイルとして置き換えられません。別の名前を"
                   "選んで"
                   "ください。";
        case FileReason::kReadOnly:
            return "保存先のファイルかドライブが読み取り専用です。別の名前か場所を選んでください。";
        case FileReason::kHeldOpen:
            return HeldOpenAdvice(failure.path(), true);
        case FileReason::kUnknown:
            break;
    }
    // Only a failure without a known reason gets this far, so a stream write that failed with
    // kDiskFull, say, gets the advice for a full disk and not this one.
    if (failure.message() == kStreamWriteMessage) {
        return "書き込みが途中で失敗しました。"
               "保存先のドライブを確かめて、もう一度保存してください。";
    }
    return "保存できませんでした。"
           "保存先のフォルダーと名前を確かめて、もう一度保存してください。";
}

// Reading tells apart only a file another program holds open: for the rest, what to check is
// the same whatever the system said.
std::string ReadAdvice(const FileError& failure) {
    if (failure.reason() == FileReason::kHeldOpen) {
        return HeldOpenAdvice(failure.path(), false);
    }
    if (failure.message() == kStreamReadMessage) {
        return "ファイルを最後まで読めませんでした。ファイルをパソコンにコピーしてから選び直して"
               "ください。";
    }
    return "ファイルを開けませんでした。ほかのプログラムが使っていないか、読む権限があるかを"
           "確かめてください。";
}

std::string FileAdvice(const FileError& failure) {
    const std::string& message = failure.message();
    // Whether the failure came from saving is read from its message, so these tests must keep
    // matching the texts that the writing code throws. A message they do not recognise is treated
    // as a reading failure.
    const bool saving = IsCreateFileMessage(message) || message == kStreamWriteMessage;
    return saving ? SaveAdvice(failure) : ReadAdvice(failure);
}

// The identifiers' rule, as a user sets them in a table of accounts.
constexpr std::string_view kIdentifierCharacters = "半角の英字・数字と「-」「_」「.」";

std::string AccountTableAdvice(const AccountTableError& failure) {
    using Problem = AccountTableError::Problem;
    // Copied into a std::string because the literals below are joined with +, which does not take
    // a string_view. The length limits are plain text in the messages and must change together
    // with the checks that raise these problems.
    const std::string characters(kIdentifierCharacters);
    switch (failure.problem()) {
        case Problem::kNotATable:
            return "口座の表は、1 行目が「金融機関,種類,金融機関コード,支店番号,口座番号」で、"
                   "各行に 5 つの項目がある CSV ファイルです。"
                   "tallyport-convert --list-accounts で作り直せます。";
        case Problem::kNoInstitution:
            return "金融機関の名前がありません。名前を入れるか、その行を削除してください。";
        case Problem::kKind:
            return "種類は「銀行」か「クレジットカード」にしてください。";
        // The warning about Excel matters for long numbers: 1.70E+19 stands for 20 digits, the
        // length AccountId makes, and Excel keeps only 15 significant digits, so the number has to
        // be entered again, not just reformatted.
        case Problem::kAccountNumber:
            return "口座番号は" + characters +
                   "で 22 文字までにしてください（空なら tallyport が決めた番号になります）。"
                   "Excel "
                   "で開くと長い番号が「1.70E+19」のように変わるので、元の番号に戻してください。";
        case Problem::kBankCode:
            return "金融機関コードは" + characters +
                   "で 9 文字までにしてください（空なら tallyport になります）。";
        case Problem::kBranchNumber:
            return "支店番号は" + characters +
                   "で 22 文字までにしてください（空なら支店番号なし）。";
        case Problem::kNamedTwice:
            return "同じ金融機関の行が 2 つあります。どちらかの行を削除してください。";
        case Problem::kSameAccount:
            return "2 つの金融機関が同じ口座になってしまいます。どちらかの口座番号"
                   "（銀行なら金融機関コードか支店番号でもかまいません）を変えてください。";
    }
    return {};
}

}  // namespace

std::string FailureAdvice(const std::exception& failure) {
    // The first match wins, so a type derived from another one tested here has to come before it.
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing. The caller
    // must pass the exception as it was caught by reference; a copy made as std::exception would
    // match nothing.
    if (const auto* table = dynamic_cast<const AccountTableError*>(&failure)) {
        return AccountTableAdvice(*table);
    }
    if (const auto* line = dynamic_cast<const ConversionError*>(&failure)) {
        return LineAdvice(*line);
    }
    if (const auto* file = dynamic_cast<const FileError*>(&failure)) {
        return FileAdvice(*file);
    }
    // Also matches types derived from bad_alloc, such as std::bad_array_new_length.
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
        return "メモリーが足りません。ほかのプログラムを閉じてから、もう一度試してください。";
    }
    return {};
}

std::string NotExportAdvice(const ExportVerdict& verdict) {
    constexpr std::string_view kSaveAsCsv =
        "表計算ソフトで開いて「CSV」形式で保存し直してから選んでください。";
    // Asked before anything about columns, since a field count taken from a workbook's bytes or
    // from UTF-16 text would tell the user nothing.
    switch (verdict.nonText) {
        case NonText::kZipArchive:
            return "Excel のブック（.xlsx）などの ZIP 形式のファイルで、CSV "
                   "のテキストではありません。" +
                   std::string(kSaveAsCsv);
        case NonText::kOldWorkbook:
            return "Excel 97-2003 のブック（.xls）で、CSV のテキストではありません。" +
                   std::string(kSaveAsCsv);
        case NonText::kUtf16Text:
            return "UTF-16 のテキスト（Excel の「Unicode テキスト」など）で、CSV "
                   "として読めません。" +
                   std::string(kSaveAsCsv);
        case NonText::kNone:
            break;
    }
    // Comes before the field counts, so that a file converted earlier is named as such and not
    // reported as having columns added or removed.
    if (verdict.convertedHeader) {
        return "tallyport で変換済みのファイルです（見出しの最後が Income と Outgo）。変換する前の "
               "Money Forward の CSV を選んでください。";
    }
    // Has to return before the subtraction below, which would report an empty file as having -2
    // fields.
    if (verdict.lastFieldCount == 0) {
        return "ファイルが空です。Money Forward から CSV をダウンロードし直してください。";
    }
    // The user is told two fewer than the verdict counts, so 10 is shown as 8. The braces refuse a
    // narrowing conversion, and the subtraction is done in 64 bits.
    const std::int64_t fields = std::int64_t{verdict.lastFieldCount} - 2;
    const std::string found = "最後の行の項目が " + std::to_string(fields) + " 個です（" +
                              std::string(kExportColumns) + "です）。";
    // The same two are taken off the limit, so both sides are on the scale shown to the user.
    // Every count not above the form with an ID column gets the advice about removed columns.
    if (fields > ExpectedFieldCountWithId - 2) {
        return found +
               "列が足されていないか確かめ、Money Forward からダウンロードしたままの CSV "
               "を選んでください。";
    }
    return found +
           "列が消されていないか確かめ、Money Forward からダウンロードしたままの CSV "
           "を選んでください。";
}

std::string MissingFileAdvice(const std::filesystem::path& path) {
    // With an error_code, status reports a failure through its result instead of throwing. Both
    // questions below are put to this one result, so they describe the same moment. Links are
    // followed, so a link to a folder counts as a folder.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) {
        return Quoted(path) + "はフォルダーです。中の CSV ファイルを選んでください。";
    }
    // Relies on the caller having found no regular file at the path: one that exists would be
    // described here as a device or pipe.
    if (std::filesystem::exists(status)) {
        return Quoted(path) +
               "はファイルではありません（装置やパイプ）。CSV ファイルを選んでください。";
    }
    return Quoted(path) + "はありません。ファイルの名前と場所を確かめてください。";
}

}  // namespace tallyport
