/*
 * Sets up the cell reader from the header, then decodes each new institution's name and pairs it
 * with a default account ID.
 */
#include "conversion/books/institution_list.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tallyport::books {

void InstitutionList::TakeUp(const ConvertedLine& line) {
    if (line.line_number == 1) {
        reader_.emplace(dealer_.utf8_export());
        return;
    }
    std::string name(reader_->Read(line.institution_field, name_));
    std::string id = DefaultAccountId(name, [this](std::string_view taken) {
        // Only earlier institutions are listed yet, so the new one never clashes with itself.
        return std::any_of(institutions_.begin(), institutions_.end(),
                           [taken](const auto& other) { return other.default_id == taken; });
    });
    institutions_.push_back({std::move(name), std::move(id)});
}

}  // namespace tallyport::books
