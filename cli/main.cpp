// tallyport-convert: converts one Money Forward export for FeliCa2Money from a script.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/platform.h"
#include "conversion/base/errors.h"
#include "conversion/base/path_text.h"
#include "conversion/books/account_table.h"
#include "conversion/compose/failure_advice.h"
#include "conversion/compose/file_conversion.h"
#include "conversion/compose/ofx_files.h"
#include "conversion/compose/qif_files.h"
#include "conversion/compose/user_texts.h"
#include "conversion/files/file_io.h"

namespace {

// A script can tell input that was turned down (1) from work that broke off (2). An export with no
// transactions, or with nothing new for the record, still ends with kSuccess. The enum is unscoped
// so that its values pass as the int status that Report and the others take.
enum ExitStatus : int {
    kSuccess = 0,
    kRefused = 1,
    kFailed = 2,
    kUsageError = 64,
};

constexpr std::string_view kByInstitution = "--by-institution";
constexpr std::string_view kOfx = "--ofx";
constexpr std::string_view kQif = "--qif";
constexpr std::string_view kSkipSaved = "--skip-saved";
constexpr std::string_view kCategoryAsPayee = "--category-as-payee";
constexpr std::string_view kCategoryParents = "--category-parents";
constexpr std::string_view kListAccounts = "--list-accounts";
constexpr std::string_view kAccounts = "--accounts";
constexpr std::string_view kEndOfOptions = "--";
// INPUT or OUTPUT: standard input or standard output.
constexpr std::string_view kStandardStream = "-";

// Goes to standard output for --help and to standard error for wrong arguments.
constexpr std::string_view kUsage =
    "Usage: tallyport-convert [--by-institution | --ofx] [--] INPUT OUTPUT\n"
    "       tallyport-convert [--accounts TABLE] [--category-as-payee] --ofx [--] INPUT OUTPUT\n"
    "       tallyport-convert [--accounts TABLE] [--skip-saved RECORD]\n"
    "                         [--category-parents EXPENSE,INCOME] --qif [--] INPUT OUTPUT\n"
    "       tallyport-convert [--accounts TABLE] --list-accounts [--] INPUT\n"
    "Converts a Money Forward CSV export (INPUT) into a CSV file for FeliCa2Money (OUTPUT).\n"
    "Every line keeps its bytes and gains an income and an outgo cell. OUTPUT may be INPUT\n"
    "itself; '-' as INPUT reads the export from standard input, as OUTPUT writes the result\n"
    "to standard output.\n"
    "\n"
    "  --by-institution  save one file per institution (保有金融機関) instead, named\n"
    "                    OUTPUT-STEM_INSTITUTION.EXT beside OUTPUT, all or none, and print\n"
    "                    the path of each, one a line\n"
    "  --ofx             write one OFX file of statements instead, one account per\n"
    "                    institution (banks, then credit cards), for Microsoft Money,\n"
    "                    GnuCash, KMyMoney, HomeBank and others;\n"
    "                    '-' writes it to standard output\n"
    "  --category-as-payee  with --ofx: each transaction's NAME (payee) is its category,\n"
    "                    大項目/中項目, and its MEMO its 内容 and メモ, for Microsoft Money\n"
    "                    to learn each category from its payee; FITIDs stay the same\n"
    "  --qif             write one QIF file instead, in UTF-8: an account per\n"
    "                    institution, each transaction with its category\n"
    "                    (大項目:中項目), and each transfer between two institutions\n"
    "                    (both rows marked 振替) once; '-' writes it to standard output\n"
    "  --skip-saved RECORD  with --qif: leave out the transactions RECORD holds, saved\n"
    "                    before, and add those written to it (created when missing)\n"
    "  --category-parents EXPENSE,INCOME  with --qif: put the categories under these\n"
    "                    accounts of a GnuCash book (費用,収益 in its Japanese template,\n"
    "                    Expenses,Income in its English one), where GnuCash files them\n"
    "                    without asking; KMyMoney and HomeBank want none\n"
    "  --list-accounts   print INPUT's table of accounts, the account each institution's\n"
    "                    statement is filed under: 金融機関 (institution), 種類 (銀行 or\n"
    "                    クレジットカード), 金融機関コード (BANKID), 支店番号 (BRANCHID) and\n"
    "                    口座番号 (ACCTID), as a CSV file in UTF-8 for Excel\n"
    "  --accounts TABLE  with --ofx, --qif or --list-accounts: the accounts as TABLE sets them, a\n"
    "                    table as --list-accounts prints it, edited; institutions it does\n"
    "                    not name keep their defaults. Without it, the table the window\n"
    "                    remembers (tallyport/accounts.csv in ~/.config, or\n"
    "                    %LOCALAPPDATA% on Windows) is used where there is one\n"
    "  --                end the options: what follows is INPUT and OUTPUT, even if it\n"
    "                    starts with '-'\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 converted, 1 no such file or not an export, 2 a failure, 64 wrong usage.\n";

bool Print(std::FILE* stream, std::string_view text) {
    return tallyport::cli::WriteText(stream, text);
}

// Hands back the status it was given, so a caller can report and return in one statement. The
// result of Print is ignored here: when standard error cannot be written, there is nowhere left to
// say so, and the status still tells the outcome.
int Report(std::string_view message, int status) {
    std::string line = "tallyport-convert: ";
    line.append(message).append("\n");
    Print(stderr, line);
    return status;
}

// The line of advice below a message, when there is one.
int Advise(const std::string& advice, int status) {
    // Gives the same status with or without advice, so callers pass the one they used for the
    // message above it.
    return advice.empty() ? status : Report(advice, status);
}

// What --help and --version print goes nowhere when standard output is closed: that is a failure.
int Show(std::string_view text) {
    // The message goes to standard error, as standard output is the stream that just failed.
    if (!Print(stdout, text)) {
        return Report(tallyport::kStreamWriteMessage, kFailed);
    }
    return kSuccess;
}

// The message alone does not say where in a large file it comes from: the line follows it, then
// what to do about it.
int ReportConversionFailure(const tallyport::ConversionError& failure, std::string_view input) {
    Report(failure.message(), kFailed);
    if (failure.line_number() != 0) {
        std::string where = "line " + std::to_string(failure.line_number()) + " of ";
        Report(where.append(input == kStandardStream ? "standard input" : input), kFailed);
    }
    return Advise(tallyport::FailureAdvice(failure), kFailed);
}

// table is the one read; without one, no line of a table is at fault.
int ReportTableFailure(const tallyport::AccountTableError& failure,
                       const std::optional<std::string>& table) {
    Report(failure.message(), kFailed);
    // The table is tested before it is dereferenced, as the text is put together from its path.
    if (table && failure.line_number() != 0) {
        Report("line " + std::to_string(failure.line_number()) + " of " + *table, kFailed);
    }
    return Advise(tallyport::FailureAdvice(failure), kFailed);
}

// Input of the wrong kind counts as refused, not failed, and the verdict picks the advice. The
// conversion must have filled the verdict before this is called.
int ReportNotAnExport(const tallyport::ExportVerdict& verdict) {
    Report(tallyport::kNotConvertibleText, kRefused);
    return Advise(tallyport::NotExportAdvice(verdict), kRefused);
}

// Standard input, or the file named, which must be there.
std::optional<tallyport::ExportSource> Source(std::string_view input) {
    // Only the exact text "-" means standard input, even after "--". A file of that name can be
    // given as "./-".
    if (input == kStandardStream) {
        return tallyport::ExportSource::Stream(stdin);
    }
    std::filesystem::path path = tallyport::PathFromUtf8(input);
    // Checked before any conversion starts, so that a missing file ends with status 1 and its own
    // advice, where an exception from reading would end with 2. The empty result tells the caller
    // that everything has been reported and only the status is left to return.
    if (!tallyport::IsRegularFile(path)) {
        Report(tallyport::kFileNotFoundText, kRefused);
        Advise(tallyport::MissingFileAdvice(path), kRefused);
        return std::nullopt;
    }
    return tallyport::ExportSource(std::move(path));
}

// What a conversion that wrote nothing says, by its outcome; an export that converted says
// nothing here.
enum class Save { kPlain, kByInstitution, kOfx, kQif, kListAccounts };

// What a conversion that wrote nothing says, by its outcome and the kind of save; an export that
// converted says nothing here.
int ReportUnsaved(tallyport::FileConversion outcome, const tallyport::ExportVerdict& verdict,
                  Save save) {
    // Refusals end with 1, while an export without transactions ends with 0: the input was valid
    // and there was simply nothing to write.
    switch (outcome) {
        case tallyport::FileConversion::kNotAnExport:
            return ReportNotAnExport(verdict);
        case tallyport::FileConversion::kTooManyInstitutions:
            // The QIF and OFX saves have their own wording. The plain save, the save by
            // institution and the listing share the last text, here and for kNoTransactions below.
            return Report(save == Save::kQif   ? tallyport::TooManyInstitutionsForQifText()
                          : save == Save::kOfx ? tallyport::TooManyInstitutionsForOfxText()
                                               : tallyport::TooManyInstitutionsText(),
                          kRefused);
        case tallyport::FileConversion::kNoTransactions:
            return Report(save == Save::kQif   ? tallyport::kNoTransactionsForQifText
                          : save == Save::kOfx ? tallyport::kNoTransactionsForOfxText
                                               : tallyport::kNoTransactionsText,
                          kSuccess);
        // Nothing is left to say for these two. ConvertToQif reports kNothingNew itself, because
        // its message needs the count of transactions saved before.
        case tallyport::FileConversion::kNothingNew:
        case tallyport::FileConversion::kConverted:
            break;
    }
    return kSuccess;
}

int Convert(const tallyport::ExportSource& source, std::string_view output) {
    // Filled in by the conversion through the pointer and read only when the outcome is
    // kNotAnExport.
    tallyport::ExportVerdict verdict;
    const tallyport::FileConversion outcome =
        output == kStandardStream
            ? tallyport::ConvertExportFileToStream(source, stdout, &verdict)
            : tallyport::ConvertExportFile(source, tallyport::PathFromUtf8(output), &verdict);
    return ReportUnsaved(outcome, verdict, Save::kPlain);
}

int ConvertByInstitution(const tallyport::ExportSource& source, std::string_view output) {
    tallyport::ExportVerdict verdict;
    // OUTPUT is always taken as a path here. TakesOperands has already refused "-" for this kind
    // of save.
    const tallyport::InstitutionConversion converted = tallyport::ConvertExportFileByInstitution(
        source, tallyport::PathFromUtf8(output), &verdict);
    if (converted.outcome != tallyport::FileConversion::kConverted) {
        return ReportUnsaved(converted.outcome, verdict, Save::kByInstitution);
    }
    // The paths are gathered and printed in one go after the conversion has returned. If standard
    // output cannot take them, Show makes the status 2 although the conversion itself succeeded.
    std::string listing;
    for (const std::filesystem::path& piece : converted.pieces) {
        listing.append(tallyport::PathText(piece)).push_back('\n');
    }
    return Show(listing);
}

// The table and the choice of payee go unchanged to either road; only the destination differs
// between stream and path.
int ConvertToOfx(const tallyport::ExportSource& source, std::string_view output,
                 const tallyport::books::AccountTable& accounts, tallyport::ofx::Payee payee) {
    tallyport::ExportVerdict verdict;
    const tallyport::FileConversion outcome =
        output == kStandardStream
            ? tallyport::ConvertExportFileToOfxStream(source, stdout, accounts, &verdict, payee)
            : tallyport::ConvertExportFileToOfx(source, tallyport::PathFromUtf8(output), accounts,
                                                &verdict, payee);
    return ReportUnsaved(outcome, verdict, Save::kOfx);
}

// With a record, standard error says how many transactions were written and how many left out.
int ConvertToQif(const tallyport::ExportSource& source, std::string_view output,
                 const tallyport::books::AccountTable& accounts,
                 const std::optional<std::string>& record,
                 const tallyport::qif::CategoryParents& parents) {
    // Stays empty without --skip-saved, which tells the conversion that there is no record to
    // compare with or add to.
    std::optional<tallyport::SavedRecord> saved;
    if (record) {
        saved = tallyport::SavedRecord{tallyport::PathFromUtf8(*record), false};
    }
    tallyport::ExportVerdict verdict;
    const tallyport::QifSave result =
        output == kStandardStream
            ? tallyport::ConvertExportFileToQifStream(source, stdout, accounts, saved, &verdict,
                                                      parents)
            : tallyport::ConvertExportFileToQif(source, tallyport::PathFromUtf8(output), accounts,
                                                saved, &verdict, parents);
    // Handled before the general report and with status 0, so a script that runs again on the same
    // export does not see an error.
    if (result.outcome == tallyport::FileConversion::kNothingNew) {
        return Report(tallyport::NothingNewText(result.saved_before), kSuccess);
    }
    // The counts go through Report to standard error, because standard output may be carrying the
    // QIF text itself. Without a record a successful save passes on to ReportUnsaved, which prints
    // nothing and returns 0.
    if (result.outcome == tallyport::FileConversion::kConverted && record) {
        return Report(tallyport::QifCountsText(result.new_transactions, result.saved_before) +
                          "を保存しました。",
                      kSuccess);
    }
    return ReportUnsaved(result.outcome, verdict, Save::kQif);
}

int PrintAccounts(const tallyport::ExportSource& source,
                  const tallyport::books::AccountTable& accounts) {
    tallyport::ExportVerdict verdict;
    const tallyport::AccountListing listing = tallyport::ListAccounts(source, accounts, &verdict);
    // Unlike the saves, a listing goes on when there are no transactions and prints its table all
    // the same. Other outcomes are reported with the OFX wording.
    if (listing.outcome != tallyport::FileConversion::kConverted &&
        listing.outcome != tallyport::FileConversion::kNoTransactions) {
        return ReportUnsaved(listing.outcome, verdict, Save::kOfx);
    }
    // A listing that files two statements in one account would not read back.
    tallyport::books::CheckAccountsApart(listing.accounts);
    // Printed only after the check above has passed, so a table that fails it leaves standard
    // output empty.
    return Show(tallyport::books::TableOfAccounts(listing.accounts).Text());
}

// What the arguments said, before it is known whether the parts fit together: ReadOptions fills it
// and TakesOperands judges the combination. kPlain stands for no option that names another kind of
// save. An empty optional means that the option was not given, since an empty value is refused
// while reading.
struct Options {
    Save save = Save::kPlain;
    std::optional<std::string> accounts;
    std::optional<std::string> record;
    std::optional<std::string> parents;
    bool category_as_payee = false;
    // Set by "--". Run needs it to tell a request for help from an operand that happens to be
    // spelled "--help".
    bool options_ended = false;
    // INPUT and OUTPUT, or whatever stands in their place.
    std::vector<std::string> operands;
};

// The options that lead the arguments, in any order, then what follows them; nothing for
// arguments no command takes.
std::optional<Options> ReadOptions(const std::vector<std::string>& arguments) {
    // Walks the arguments once and stops at the first that is no option. For "--qif --skip-saved
    // saved.txt in.csv out.qif" it sets the save at 0, takes index 2 as the value of index 1,
    // stops at 3 and leaves the last two as operands.
    Options options;
    std::size_t at = 0;
    for (; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        // kPlain has no option of its own, so here it doubles as the answer "this argument names
        // no kind of save" and sends the argument on to the tests below.
        const Save save = argument == kByInstitution  ? Save::kByInstitution
                          : argument == kOfx          ? Save::kOfx
                          : argument == kQif          ? Save::kQif
                          : argument == kListAccounts ? Save::kListAccounts
                                                      : Save::kPlain;
        if (save != Save::kPlain) {
            // A second kind of save is refused, even when it repeats the first, so the order of
            // options never decides which one wins.
            if (options.save != Save::kPlain) {
                return std::nullopt;
            }
            options.save = save;
        } else if (argument == kCategoryAsPayee) {
            if (options.category_as_payee) {
                return std::nullopt;
            }
            options.category_as_payee = true;
        } else if (argument == kAccounts || argument == kSkipSaved ||
                   argument == kCategoryParents) {
            // A reference to the field that belongs to the option, so that one check and one
            // assignment serve all three.
            std::optional<std::string>& value = argument == kAccounts    ? options.accounts
                                                : argument == kSkipSaved ? options.record
                                                                         : options.parents;
            // Refuses a repeated option, a missing value and an empty one. The test for the end of
            // the list must come before the access to at + 1. The value is taken as it stands,
            // even if it starts with "-".
            if (value || at + 1 == arguments.size() || arguments[at + 1].empty()) {
                return std::nullopt;
            }
            value = arguments[++at];
        } else {
            // Anything else ends the options. "--" is stepped over, while every other argument
            // stays as the first operand; that is how "--help", "--version" and unknown options
            // reach Run. An option placed after INPUT is therefore counted as an operand as well.
            options.options_ended = argument == kEndOfOptions;
            at += options.options_ended ? 1 : 0;
            break;
        }
    }
    // at is at most the number of arguments, also when "--" comes last, and the operands are then
    // empty.
    options.operands.assign(arguments.begin() + static_cast<std::ptrdiff_t>(at), arguments.end());
    return options;
}

// The two names of --category-parents, EXPENSE,INCOME, each not empty; nothing otherwise.
std::optional<tallyport::qif::CategoryParents> ParentsOf(const std::string& names) {
    // For "Expenses,Income" the comma is at 8, which gives the first 8 characters and the text
    // from 9 on. ",Income", "Expenses," and "a,b,c" are all refused, so neither name can contain a
    // comma.
    const std::size_t comma = names.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 == names.size() ||
        names.find(',', comma + 1) != std::string::npos) {
        return std::nullopt;
    }
    return tallyport::qif::CategoryParents{names.substr(0, comma), names.substr(comma + 1)};
}

// Whether the operands are what the command takes: INPUT alone to list accounts, else INPUT and
// OUTPUT; the pieces are files beside OUTPUT, which standard output cannot hold.
bool TakesOperands(const Options& options) {
    const std::vector<std::string>& operands = options.operands;
    const bool listing = options.save == Save::kListAccounts;
    const bool accounts_used = options.save == Save::kOfx || options.save == Save::kQif || listing;
    // The names are parsed here only to check them. Convert relies on this when it parses them
    // again and uses the result without a test.
    const bool parents_named = !options.parents || ParentsOf(*options.parents);
    // An option that the chosen save would not use is refused instead of being ignored, so a user
    // learns that it had no effect. A new option needs its condition here too. The number of
    // operands is checked last and makes the indexing below and in Convert valid.
    if ((options.accounts && !accounts_used) || (options.record && options.save != Save::kQif) ||
        (options.parents && options.save != Save::kQif) || !parents_named ||
        (options.category_as_payee && options.save != Save::kOfx) ||
        operands.size() != (listing ? 1U : 2U)) {
        return false;
    }
    // Empty operands are refused because a script easily passes one from an unset variable.
    // operands[1] is read only for a save by institution, which has two operands by now.
    return std::none_of(operands.begin(), operands.end(),
                        [](const std::string& operand) { return operand.empty(); }) &&
           !(options.save == Save::kByInstitution && operands[1] == kStandardStream);
}

// The table of accounts a save files its statements by: the one --accounts names, else the one
// the window remembers, where there is one, so that both front ends file them alike.
std::optional<std::string> AccountsTable(const Options& options) {
    // The first case hands on the table the user named, without checking that it exists. The
    // others return an empty value, so a save that uses no accounts never looks into the settings
    // folder.
    if (options.accounts || !(options.save == Save::kOfx || options.save == Save::kQif ||
                              options.save == Save::kListAccounts)) {
        return options.accounts;
    }
    const std::filesystem::path folder = tallyport::cli::WindowSettingsFolder();
    const std::filesystem::path remembered =
        (folder / tallyport::PathFromUtf8(tallyport::kRememberedAccountsFile)).make_preferred();
    // An empty folder means there is no place for settings. It has to be ruled out first, because
    // the joined path would then be relative and could match a file in the current directory.
    if (folder.empty() || !tallyport::IsRegularFile(remembered)) {
        return std::nullopt;
    }
    return tallyport::PathText(remembered);
}

// The table of accounts, read before anything is converted; an empty one for none.
tallyport::books::AccountTable LoadAccounts(const std::optional<std::string>& table) {
    // With no table the result is a default-constructed one, so callers need no separate case.
    if (!table) {
        return {};
    }
    const tallyport::LoadedFile file = tallyport::LoadFile(tallyport::PathFromUtf8(*table));
    return tallyport::books::AccountTable::Read(file.bytes);
}

int Convert(const Options& options, const std::optional<std::string>& table) {
    // INPUT is looked at before the table of accounts, so when both are at fault the user hears
    // about INPUT first. Source has already printed the reason by the time kRefused is returned.
    const std::optional<tallyport::ExportSource> source = Source(options.operands[0]);
    if (!source) {
        return kRefused;
    }
    switch (options.save) {
        case Save::kByInstitution:
            return ConvertByInstitution(*source, options.operands[1]);
        case Save::kOfx:
            // LoadAccounts runs while the arguments are being evaluated, so a table that cannot be
            // read throws before ConvertToOfx begins and before OUTPUT is touched. The QIF save
            // and the listing load theirs in the same way.
            return ConvertToOfx(*source, options.operands[1], LoadAccounts(table),
                                options.category_as_payee ? tallyport::ofx::Payee::kCategory
                                                          : tallyport::ofx::Payee::kDescription);
        case Save::kQif:
            // Dereferencing ParentsOf relies on TakesOperands having accepted the same text.
            // Without the option a default CategoryParents is passed.
            return ConvertToQif(
                *source, options.operands[1], LoadAccounts(table), options.record,
                options.parents ? *ParentsOf(*options.parents) : tallyport::qif::CategoryParents());
        case Save::kListAccounts:
            return PrintAccounts(*source, LoadAccounts(table));
        // Leaves the switch for the plain conversion below, which is the other overload of Convert
        // and takes no table.
        case Save::kPlain:
            break;
    }
    return Convert(*source, options.operands[1]);
}

// The order matters: requests for help or the version are answered first, then the arguments are
// checked as a whole, and only then are the settings folder and INPUT looked at. Wrong usage thus
// ends before any file is read or written.
int Run(const std::vector<std::string>& arguments) {
    const std::optional<Options> options = ReadOptions(arguments);
    // Such a request arrives as a single operand, since ReadOptions does not know these words.
    // After "--" the same word is an ordinary operand.
    if (options && options->operands.size() == 1 && !options->options_ended) {
        // Help is shown only when it is asked for by itself. "--ofx --help" leaves one operand
        // where two are needed, so the usage goes to standard error with status 64.
        const bool plain = options->save == Save::kPlain && !options->accounts &&
                           !options->record && !options->parents && !options->category_as_payee;
        if (options->operands[0] == "--help" && plain) {
            return Show(kUsage);
        }
        if (options->operands[0] == "--version") {
            return Show(std::string(tallyport::kVersionText) + "\n");
        }
    }
    // Arguments that could not be read and arguments that do not fit together get the same answer.
    // options is dereferenced only after the first test has passed.
    if (!options || !TakesOperands(*options)) {
        Print(stderr, kUsage);
        return kUsageError;
    }
    // Declared outside the try block because the handler for table failures needs it to name the
    // file.
    const std::optional<std::string> table = AccountsTable(*options);
    try {
        // Handlers are tried from top to bottom, so the more specific types must stay above
        // std::exception. Moved below it, they would lose the line number and the place that their
        // own reports add.
        return Convert(*options, table);
    } catch (const tallyport::AccountTableError& failure) {
        return ReportTableFailure(failure, table);
    } catch (const tallyport::ConversionError& failure) {
        return ReportConversionFailure(failure, options->operands[0]);
    } catch (const tallyport::Failure& failure) {
        Report(failure.message(), kFailed);
        return Advise(tallyport::FailureAdvice(failure), kFailed);
    } catch (const std::exception& failure) {
        // Takes what the library raises by itself, such as running out of memory, so that it too
        // ends with a message and status 2.
        Report(failure.what(), kFailed);
        return Advise(tallyport::FailureAdvice(failure), kFailed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Both calls come before Run, which may hand stdin and stdout to a conversion and prints its
    // own messages on the standard streams.
    tallyport::cli::KeepClosedStandardStreamsClosed();
    tallyport::cli::UseBinaryStandardStreams();
    // ReadOptions starts at index 0, so the list must begin with the first real argument and not
    // with the program's name. What Run returns becomes the exit status.
    return Run(tallyport::cli::ProgramArguments(argc, argv));
}
