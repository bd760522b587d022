// The fields of a converted line as the files made from an export read them: those the road split
// the line into, or split here once.
#pragma once

#include <cstddef>
#include <string_view>

#include "conversion/csv/lines.h"
#include "conversion/roads/converted_line.h"

namespace tallyport::books {

class LineFields {
  public:
    // Takes the next line's fields, valid until the next Take.
    void Take(const ConvertedLine& line) {
        if (line.fields == nullptr) {
            SplitFields(line.head, split_);
        }
        fields_ = line.fields != nullptr ? line.fields : &split_;
    }
    // Field index, or the empty text where the line has no such field.
    std::string_view operator[](std::size_t index) const {
        return index < fields_->size() ? (*fields_)[index] : std::string_view();
    }

  private:
    FieldList split_;
    const FieldList* fields_ = &split_;
};

}  // namespace tallyport::books
