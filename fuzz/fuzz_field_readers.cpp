// libFuzzer target: any answer handed to the stock screen's product reader and to the salesperson's
// readers gives records or nothing, never a crash, and every list keeps to its bound: lookups (but
// cities) at most 250, addresses and customers at most 30, lookups never without a code, and what a
// lookup field offers has each code once.

#include "salesperson/vendor_records.h"
#include "stock/stock_rules.h"

#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const pos::ProdutoPos &product : pos::stock::parseStockProducts(text)) {
        (void)pos::stock::describe(product);
    }
    (void)pos::stock::parseVoiceStock(text, QStringLiteral("fuzz"));
    (void)pos::stock::scanQuantity(text);

    using pos::VendorReader;
    for (const pos::VendorLookupKind kind : {pos::VendorLookupKind::countries, pos::VendorLookupKind::activities,
                                             pos::VendorLookupKind::states, pos::VendorLookupKind::cities}) {
        const QList<pos::VendorLookup> lookups = VendorReader::lookups(kind, text);
        require(kind == pos::VendorLookupKind::cities || lookups.size() <= VendorReader::maxLookups);
        QSet<QString> codes;
        for (const pos::VendorLookup &item : VendorReader::offered(lookups)) {
            require(!codes.contains(item.code.trimmed()));
            codes.insert(item.code.trimmed());
        }
        for (const pos::VendorLookup &item : lookups) {
            require(!item.code.isEmpty());
        }
    }
    require(VendorReader::addresses(text).size() <= VendorReader::maxAddresses);
    require(VendorReader::customers(text).size() <= VendorReader::maxCustomers);
    (void)VendorReader::closeSummary(text, QStringLiteral("Gerado"), QStringLiteral("Total"));
    (void)VendorReader::isFault(text);
    return 0;
}
