// Writes a realistic Money Forward export of about the given size: ten quoted columns,
// Japanese text in CP932, CR LF line ends, newest transaction first.
// Usage: generate_export SEED BYTES OUTPUT
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Converts the whole string in one iconv call. Any failure ends the program with status 1, so
// callers get a complete conversion or none.
std::string ToCp932(const std::string& utf8) {
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        std::exit(1);
    }
    // iconv takes a pointer to non-const input, so it works on a copy.
    std::string input = utf8;
    // CP932 needs at most two bytes for a character and UTF-8 at least one, so twice the input
    // length is enough. "食費" has 6 bytes in UTF-8, gets a buffer of 12 and uses 4.
    std::string output(utf8.size() * 2, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t in_left = input.size();
    std::size_t out_left = output.size();
    if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
        std::perror("iconv");
        std::exit(1);
    }
    iconv_close(converter);
    // iconv lowered out_left by the bytes it wrote: for "食費" 8 of 12 are left, and the text is cut
    // to 4.
    output.resize(output.size() - out_left);
    return output;
}

std::vector<std::string> ToCp932(const std::vector<std::string>& words) {
    std::vector<std::string> converted;
    for (const std::string& word : words) {
        converted.push_back(ToCp932(word));
    }
    return converted;
}

struct Vocabulary {
    std::vector<std::string> descriptions =
        ToCp932({"セブン－イレブン 新宿三丁目店", "ファミリーマート 渋谷駅前店", "ローソン 梅田店",
                 "Amazon.co.jp", "ＪＲ東日本 モバイルSuica", "東京電力エナジーパートナー",
                 "スターバックス コーヒー 丸の内店", "イオンリテール株式会社", "楽天市場",
                 "振込 ヤマダ タロウ", "給与 カブシキガイシャ ソフトウェア", "ATM引出 ゆうちょ銀行",
                 "ユニクロ 池袋東武店", "東京ガス", "ドコモ携帯料金", "マツモトキヨシ 上野店"});
    std::vector<std::string> institutions =
        ToCp932({"三井住友カード", "みずほ銀行", "楽天カード", "ゆうちょ銀行", "モバイルSuica",
                 "三菱ＵＦＪ銀行", "PayPay"});
    std::vector<std::string> major = ToCp932(
        {"食費", "日用品", "交通費", "水道・光熱費", "通信費", "収入", "趣味・娯楽", "未分類"});
    std::vector<std::string> middle =
        ToCp932({"食料品", "外食", "カフェ", "ドラッグストア", "電車", "電気代", "ガス・灯油代",
                 "携帯電話", "給与", "本", "未分類"});
    // Four of the eight entries are empty, so about half the rows have no memo. One memo holds a
    // comma, which only the quotes keep inside its cell.
    std::vector<std::string> memos =
        ToCp932({"", "", "", "", "立替分", "会社の飲み会, 2次会", "ポイント利用", "返品あり"});
    // The header carries its own quotes and is written without Quoted.
    std::string header = ToCp932(
        "\"計算対象\",\"日付\",\"内容\",\"金額（円）\",\"保有金融機関\",\"大項目\",\"中項目\","
        "\"メモ\",\"振替\",\"ID\"");
};

// Both bounds of the distribution are inclusive, hence size() - 1. The list must not be empty, or
// that subtraction wraps round.
template <typename Random>
const std::string& Pick(const std::vector<std::string>& words, Random& random) {
    return words[std::uniform_int_distribution<std::size_t>(0, words.size() - 1)(random)];
}

// Quotes inside the text are not doubled, so a word added to the vocabulary must not contain one.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: generate_export SEED BYTES OUTPUT\n");
        return 64;
    }
    std::mt19937_64 random(std::strtoull(argv[1], nullptr, 10));
    const unsigned long long target = std::strtoull(argv[2], nullptr, 10);
    std::FILE* output = std::fopen(argv[3], "wb");
    if (output == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    const Vocabulary words;
    std::string text = words.header + "\r\n";
    unsigned long long written = 0;
    int year = 2030;
    int day_of_year = 365;
    std::uniform_int_distribution<int> amount_size(1, 5);
    std::uniform_int_distribution<int> chance(0, 99);
    // Counts the bytes already written plus those still in text, so the loop stops at the first
    // row that reaches the target. The header is written even for a target of 0.
    for (unsigned long long id = 0; written + text.size() < target; ++id) {
        // The day steps back for about 30 rows in 100, so several rows share a date. The countdown
        // runs only when the draw succeeds.
        if (chance(random) < 30 && --day_of_year == 0) {
            day_of_year = 365;
            --year;
        }
        char date[32];
        // Keeps months in 1 to 12 and days in 1 to 28, so every date exists in any year. Day 100
        // gives 99 / 31 + 1 = 4 and 99 % 28 + 1 = 16, that is 04/16.
        std::snprintf(date, sizeof date, "%04d/%02d/%02d", year, (day_of_year - 1) / 31 % 12 + 1,
                      (day_of_year - 1) % 28 + 1);
        // Starts from 1 to 10 and appends one to five digits, so the size runs from 10 to 1099999
        // and is never zero.
        long long amount = std::uniform_int_distribution<long long>(1, 10)(random);
        for (int digits = amount_size(random); digits > 0; --digits) {
            amount = amount * 10 + std::uniform_int_distribution<int>(0, 9)(random);
        }
        if (chance(random) < 85) {
            amount = -amount;
        }
        const bool transfer = chance(random) < 5;
        char id_text[32];
        std::snprintf(id_text, sizeof id_text, "%016llx", random() ^ id);
        text += Quoted(transfer ? "0" : "1") + "," + Quoted(date) + "," +
                Quoted(Pick(words.descriptions, random)) + "," + Quoted(std::to_string(amount)) +
                "," + Quoted(Pick(words.institutions, random)) + "," +
                Quoted(Pick(words.major, random)) + "," + Quoted(Pick(words.middle, random)) + "," +
                Quoted(Pick(words.memos, random)) + "," + Quoted(transfer ? "1" : "0") + "," +
                Quoted(id_text) + "\r\n";
        // Writes out in pieces of just over 1 MiB, so memory stays small however large the target
        // is. Moving the size from text to written leaves the loop's sum unchanged.
        if (text.size() > (1 << 20)) {
            std::fwrite(text.data(), 1, text.size(), output);
            written += text.size();
            text.clear();
        }
    }
    std::fwrite(text.data(), 1, text.size(), output);
    // fclose writes what is still buffered, so a failure at that point becomes status 1.
    return std::fclose(output) == 0 ? 0 : 1;
}
