// libFuzzer target: any answer handed to the partial close's acknowledgement reader is accepted with
// both tickets or refused with a PosError.

#include "payment/pos_partial_close.h"
#include "soap/pos_error.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const pos::PosPartialCloseAck ack = pos::PosPartialCloseContract::parseAck(text, QStringLiteral("C1"));
        if (ack.issuedTicket.isEmpty() || ack.remainingTicket.isEmpty()) {
            std::abort(); // an accepted answer always names both tickets
        }
    } catch (const pos::PosError &) {
    }
    return 0;
}
