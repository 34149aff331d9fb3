// libFuzzer target: any text handed to the reader either gives a result or a PosError.

#include "soap/pos_error.h"
#include "soap/pos_soap_rows.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        (void)pos::readPosSoapRows(text);
    } catch (const pos::PosError &) {
        // Failures are part of the reader's contract.
    }
    return 0;
}
