#pragma once

#include <QString>

namespace pos {

// The back office's brand as printed at the foot of every document. Its web domain is a terminal setting
// (preference key "pos.documents.brand_domain").
class PosDocumentBrand
{
public:
    static constexpr auto kWebDomainKey = "pos.documents.brand_domain";

    // "quenda.pt" unless the setting names another domain.
    static QString webDomain();
    // "@" + web domain: the last line of a receipt.
    static QString webTag();
};

} // namespace pos
