// libFuzzer target: any answer handed to the e-mail readers either gives a checked payload or a PosError,
// and every address it yields passes the address rule.

#include "delivery/pos_document_email_payload.h"
#include "delivery/pos_email_addresses.h"
#include "soap/pos_error.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const auto payload = pos::PosDocumentEmailPayload::fromSoapResponse(text);
        if (payload.smtpHost.isEmpty() || payload.smtpPassword.isEmpty() || payload.documentXml.isEmpty()) {
            std::abort(); // a payload is only given back checked
        }
        (void)payload.subject();
        if (!payload.xmlFileName().endsWith(QLatin1String(".xml"))) {
            std::abort();
        }
    } catch (const pos::PosError &) {
        // Failures are part of the reader's contract.
    }
    for (const QString &address : pos::emailsFromXmlResponse(text)) {
        if (!pos::isValidEmailAddress(address)) {
            std::abort();
        }
    }
    return 0;
}
