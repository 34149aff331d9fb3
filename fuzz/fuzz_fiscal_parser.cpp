// libFuzzer target: any reply handed to the fiscal reader either gives a record or a PosError.

#include "documents/pos_fiscal_parser.h"
#include "soap/pos_error.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        (void)pos::PosFiscalParser::parse(text);
    } catch (const pos::PosError &) {
        // Failures are part of the reader's contract.
    }
    return 0;
}
