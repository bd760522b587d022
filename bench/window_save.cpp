// Converts and saves an export by the core calls the window makes (TForm1::ConvertAndSave):
// the whole file loaded and converted, checked, then saved. For measuring that road's time and
// memory beside tallyport-convert's. Usage: window_save INPUT OUTPUT
#include <cstdio>
#include <exception>

#include "conversion/base/errors.h"
#include "conversion/compose/line_files.h"
#include "conversion/csv/lines.h"
#include "conversion/files/file_io.h"
#include "conversion/roads/export_conversion.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_save INPUT OUTPUT\n");
        return 64;
    }
    try {
        if (!tallyport::IsRegularFile(argv[1])) {
            std::fprintf(stderr, "no such file\n");
            return 1;
        }
        const tallyport::ConversionResult converted =
            tallyport::ConvertExport(tallyport::LoadLines(argv[1]));
        if (!converted.IsExport()) {
            std::fprintf(stderr, "not an export\n");
            return 1;
        }
        tallyport::SaveLines(argv[2], converted.lines);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 2;
    }
    return 0;
}
