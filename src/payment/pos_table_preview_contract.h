#pragma once

#include <QString>

namespace pos {

// A table view ("VM"): a non-fiscal copy of the table's bill, issued in the document type the
// company uses for its tickets.
class PosTablePreviewContract
{
public:
    // The type a table view is issued in: the company's ticket type when it is VB, VR, CF or CFE
    // (sent as "CFe"). Throws PosError "Visualização de mesa não suportada para o tipo de documento
    // <type>." for any other.
    static QString sourceDocumentType(const QString &companyDocumentType);
};

} // namespace pos
