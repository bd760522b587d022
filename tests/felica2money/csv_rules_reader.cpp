/*
 * Parses rule XML with a small recursive-descent parser and flattens the resulting tree into
 * CsvRule records. ReadCsvRules drives the work: XmlParser turns the whole text into a tree of
 * XmlNode, CollectRules walks that tree, and ReadRule turns a Rule element into a map of settings.
 * The parser's methods share one cursor, position_, over a normalized copy of the input, and each
 * starts reading where the one before it stopped. Refusals are thrown as RuleFileError, so a
 * caller gets no partial list. SplitFormat is separate and works on the text of a setting already
 * read.
 */
#include "tests/felica2money/csv_rules_reader.h"

#include <utility>

namespace tallyport::felica2money {
namespace {

// An Element uses name and children, a Text or Comment only text. The parser fills nodes with
// positional braces, so swapping name and text here would still compile but put the content in the
// wrong field.
struct XmlNode {
    enum class Kind { Element, Text, Comment };
    Kind kind = Kind::Element;
    std::string name;
    std::string text;
    std::vector<XmlNode> children;
};

// XML treats CR LF and a lone CR as LF before anything else.
std::string NormalizeLineEnds(std::string_view xml) {
    std::string normalized;
    normalized.reserve(xml.size());
    for (std::size_t index = 0; index < xml.size(); ++index) {
        if (xml[index] != '\r') {
            normalized.push_back(xml[index]);
            continue;
        }
        // The CR itself becomes the LF and an LF right after it is skipped, so "a\r\nb" gives
        // "a\nb" while "\r\r" gives two line ends.
        normalized.push_back('\n');
        if (index + 1 < xml.size() && xml[index + 1] == '\n') {
            ++index;
        }
    }
    return normalized;
}

bool IsBlank(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

bool IsBlankText(std::string_view text) {
    for (char byte : text) {
        if (!IsBlank(byte)) {
            return false;
        }
    }
    return true;
}

bool IsNameByte(char byte, bool first) {
    // Plain char may be signed, and a UTF-8 byte would then be negative and fail the test against
    // 0x80. Bytes from 0x80 up are accepted at any place in a name without decoding them.
    const auto value = static_cast<unsigned char>(byte);
    if ((value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z') || byte == '_' ||
        byte == ':' || value >= 0x80) {
        return true;
    }
    return !first && ((value >= '0' && value <= '9') || byte == '-' || byte == '.');
}

class XmlParser {
  public:
    explicit XmlParser(std::string_view xml) : xml_(NormalizeLineEnds(xml)) {}

    XmlNode ParseDocument() {
        SkipIf("\xEF\xBB\xBF");
        // The declaration counts only at the very start, after an optional byte-order mark. Its
        // content is skipped unread, so the encoding it names has no effect on parsing.
        if (StartsWith("<?xml")) {
            SkipPast("?>", "unterminated XML declaration");
        }
        SkipMisc();
        if (!StartsWith("<")) {
            Fail("no root element");
        }
        // A DOCTYPE also begins with "<" and gets this far; ParseElement refuses it because no
        // name follows the bracket.
        XmlNode root = ParseElement();
        SkipMisc();
        if (position_ != xml_.size()) {
            Fail("content after the root element");
        }
        return root;
    }

  private:
    // Blanks and comments outside the root element.
    void SkipMisc() {
        while (true) {
            SkipBlanks();
            if (!SkipIf("<!--")) {
                return;
            }
            ParseCommentBody();
        }
    }

    XmlNode ParseElement() {
        Expect("<");
        XmlNode element;
        element.name = ParseName();
        SkipBlanks();
        // Both <a/> and <a></a> end up as an element without children, so later code cannot tell
        // them apart.
        if (SkipIf("/>")) {
            return element;
        }
        if (!SkipIf(">")) {
            Fail("attributes are not supported");
        }
        ParseContent(element);
        return element;
    }

    void ParseContent(XmlNode& element) {
        while (position_ < xml_.size()) {
            // The order of these tests matters: "</" and "<!--" must come before the broader "<!",
            // and that before the plain "<", which would match them all. A child element recurses
            // through ParseElement and consumes its own end tag, so an end tag seen here belongs
            // to this element.
            if (SkipIf("</")) {
                if (ParseName() != element.name) {
                    Fail("end tag does not match <" + element.name + ">");
                }
                SkipBlanks();
                Expect(">");
                return;
            }
            if (SkipIf("<!--")) {
                element.children.push_back(
                    {XmlNode::Kind::Comment, std::string(), ParseCommentBody(), {}});
            } else if (StartsWith("<!") || StartsWith("<?")) {
                Fail("CDATA, declarations and processing instructions are not supported");
            } else if (StartsWith("<")) {
                element.children.push_back(ParseElement());
            } else {
                std::string text = ParseText();
                // Dropping blank text keeps the indentation between settings from clearing
                // hasOnlyElementChildren. It also leaves a setting that holds only blanks without
                // a child, so it reads as empty.
                if (!IsBlankText(text)) {
                    element.children.push_back(
                        {XmlNode::Kind::Text, std::string(), std::move(text), {}});
                }
            }
        }
        Fail("<" + element.name + "> is not closed");
    }

    std::string ParseName() {
        const std::size_t start = position_;
        while (position_ < xml_.size() && IsNameByte(xml_[position_], position_ == start)) {
            ++position_;
        }
        if (position_ == start) {
            Fail("expected a name");
        }
        return xml_.substr(start, position_ - start);
    }

    std::string ParseText() {
        std::string text;
        while (position_ < xml_.size() && xml_[position_] != '<') {
            if (xml_[position_] == '&') {
                // The decoded character goes straight to the result and is not scanned again:
                // "&amp;lt;" becomes "&lt;", not "<".
                text += ParseReference();
            } else {
                text.push_back(xml_[position_++]);
            }
        }
        return text;
    }

    std::string ParseReference() {
        static const std::map<std::string, std::string, std::less<>> kEntities = {
            {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
        // A bare ampersand is refused either way: no semicolon follows, or the text up to the next
        // one is not a known entity. The cursor moves only after the lookup, so the error reports
        // the position of the ampersand.
        const std::size_t end = xml_.find(';', position_);
        if (end == std::string::npos) {
            Fail("unterminated reference");
        }
        const std::string_view name =
            std::string_view(xml_).substr(position_ + 1, end - position_ - 1);
        const auto entity = kEntities.find(name);
        if (entity == kEntities.end()) {
            Fail("unsupported reference &" + std::string(name) + ";");
        }
        position_ = end + 1;
        return entity->second;
    }

    // The text of a comment whose "<!--" has been read; "--" may not occur inside it.
    std::string ParseCommentBody() {
        const std::size_t end = xml_.find("--", position_);
        // The first "--" must be the closing one. For "x--->" it is found at the second byte and
        // followed by another hyphen, so that comment is refused as well.
        if (end == std::string::npos || xml_.compare(end, 3, "-->") != 0) {
            Fail("malformed comment");
        }
        std::string text = xml_.substr(position_, end - position_);
        position_ = end + 3;
        return text;
    }

    bool StartsWith(std::string_view prefix) const {
        // Near the end of the input compare sees fewer bytes than the prefix has and reports a
        // difference. It would throw for a position past the end, so the cursor must not exceed
        // xml_.size().
        return xml_.compare(position_, prefix.size(), prefix) == 0;
    }

    bool SkipIf(std::string_view prefix) {
        if (!StartsWith(prefix)) {
            return false;
        }
        position_ += prefix.size();
        return true;
    }

    void SkipPast(std::string_view marker, std::string_view failure) {
        const std::size_t end = xml_.find(marker, position_);
        if (end == std::string::npos) {
            Fail(failure);
        }
        position_ = end + marker.size();
    }

    void SkipBlanks() {
        while (position_ < xml_.size() && IsBlank(xml_[position_])) {
            ++position_;
        }
    }

    void Expect(std::string_view expected) {
        if (!SkipIf(expected)) {
            Fail("expected \"" + std::string(expected) + "\"");
        }
    }

    [[noreturn]] void Fail(std::string_view what) const {
        // The offset counts in the normalized text, where a CR LF is one byte, so it can be
        // smaller than the offset in the file.
        throw RuleFileError("XML at byte " + std::to_string(position_) + ": " + std::string(what));
    }

    std::string xml_;
    std::size_t position_ = 0;
};

// The value FeliCa2Money gives a rule setting: its first child's value, or empty for no child.
std::string SettingValue(const XmlNode& setting) {
    if (setting.children.empty()) {
        return std::string();
    }
    const XmlNode& first = setting.children.front();
    if (first.kind == XmlNode::Kind::Element) {
        throw RuleFileError("element <" + first.name + "> inside <" + setting.name + ">");
    }
    // Only the first child counts: "a<!-- x -->b" has three children and gives "a", and a setting
    // that starts with a comment gives the comment's text.
    return first.text;
}

CsvRule ReadRule(const XmlNode& rule_element) {
    CsvRule rule;
    for (const XmlNode& child : rule_element.children) {
        if (child.kind != XmlNode::Kind::Element) {
            // This is recorded, not thrown, so a caller can still read the rule's other settings
            // and judge the flag itself.
            rule.hasOnlyElementChildren = false;
            continue;
        }
        rule.settings[child.name] = SettingValue(child);
    }
    return rule;
}

// Rules anywhere below the root, in document order, as a tag-name search finds them.
void CollectRules(const XmlNode& node, std::vector<CsvRule>& rules) {
    for (const XmlNode& child : node.children) {
        if (child.kind != XmlNode::Kind::Element) {
            continue;
        }
        if (child.name == "Rule") {
            rules.push_back(ReadRule(child));
        }
        // A rule is added before its own children are searched, which keeps document order. The
        // root is passed in as the starting node, so its own name is not compared with "Rule".
        CollectRules(child, rules);
    }
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

const std::string& CsvRule::Setting(const std::string& name) const {
    const auto setting = settings.find(name);
    if (setting == settings.end()) {
        throw RuleFileError("rule has no <" + name + ">");
    }
    // The reference points into settings and is valid only as long as this rule and its entry
    // exist.
    return setting->second;
}

std::vector<CsvRule> ReadCsvRules(std::string_view xml) {
    const XmlNode root = XmlParser(xml).ParseDocument();
    std::vector<CsvRule> rules;
    CollectRules(root, rules);
    return rules;
}

std::vector<std::string> SplitFormat(std::string_view format) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = format.find_first_of(",\t", start);
        // For the last name end is npos, and end - start is then larger than what remains; substr
        // cuts it to the rest of the text. A format with n separators gives n + 1 names, so
        // "A,\tB" gives "A", "" and "B", and an empty format gives one empty name.
        names.emplace_back(TrimBlanks(format.substr(start, end - start)));
        if (end == std::string_view::npos) {
            return names;
        }
        start = end + 1;
    }
}

}  // namespace tallyport::felica2money
