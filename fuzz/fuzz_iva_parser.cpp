// libFuzzer target: any reply handed to the VAT reader either gives rows or a PosError.

#include "documents/pos_iva_parser.h"
#include "soap/pos_error.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        (void)pos::PosIvaParser::parse(text);
    } catch (const pos::PosError &) {
        // Failures are part of the reader's contract.
    }
    return 0;
}
