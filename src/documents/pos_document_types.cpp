/*
 * Holds one static table of document type codes and answers most per-code questions from it. find
 * normalises the code and scans the table in order, returning a pointer into the table that stays
 * valid for the whole run. Each flag accessor reads one field of the entry it finds and gives
 * false for an unknown code. The payment-screen list is the entries that have a button, in table
 * order.
 */
#include "documents/pos_document_types.h"

#include <array>

namespace pos {

namespace {

// code, button, label key, tax id, customer, no payment, credit note, title, credit origin
constexpr std::array<PosDocumentType, 16> kTypes = {{
    {"DB", "creditNote", "creditNoteShort", true, true, false, true, "DEVOLUCAO BALCAO", ""},
    {"TL", "deliveryNote", "deliveryNoteShort", false, false, true, false, "TALAO DE ENTREGA", ""},
    {"GT", "transportGuide", "transportGuideShort", false, false, false, false, "GUIA DE TRANSPORTE", ""},
    {"GE", "entryGuide", "entryGuideShort", false, false, false, false, "GUIA DE ENTRADA", ""},
    {"RC", "invoiceReceipt", "invoiceReceiptShort", true, true, false, false, "FATURA SIMPLIFICADA", "originalReceipt"},
    {"VB", "", "", false, false, false, false, "FATURA SIMPLIFICADA", "originalSalesInvoice"},
    {"NC", "", "", true, true, false, true, "DEVOLUCAO BALCAO", ""},
    {"VM", "", "", false, false, true, false, "VISUALIZACAO DE MESA", ""},
    {"FS", "", "", false, false, false, false, "FATURA SIMPLIFICADA", ""},
    {"FT", "", "", true, false, false, false, "FATURA", ""},
    {"FR", "", "", true, false, false, false, "FACTURA RECIBO", ""},
    {"VR", "", "", false, false, false, false, "FACTURA RECIBO", ""},
    {"FAC", "", "", true, false, false, false, "FATURA SIMPLIFICADA", ""},
    {"FACREC", "", "", true, false, false, false, "FATURA SIMPLIFICADA", ""},
    {"TC", "", "", true, true, false, false, "FATURA SIMPLIFICADA", ""},
    {"ND", "", "", true, false, false, false, "FATURA SIMPLIFICADA", ""},
}};

} // namespace

const PosDocumentType *PosDocumentTypes::find(const QString &code)
{
    // Normalising once before the loop makes " ft " and "FT" the same key; a code with inner
    // spaces matches nothing.
    const QString key = code.trimmed().toUpper();
    for (const PosDocumentType &type : kTypes) {
        if (key == QLatin1String(type.code)) {
            return &type;
        }
    }
    return nullptr;
}

bool PosDocumentTypes::needsTaxId(const QString &code)
{
    const PosDocumentType *type = find(code);
    // A null entry means an unknown code, which gets false rather than a default.
    return type && type->needsTaxId;
}

bool PosDocumentTypes::needsCustomer(const QString &code)
{
    const PosDocumentType *type = find(code);
    return type && type->needsCustomer;
}

bool PosDocumentTypes::noPayment(const QString &code)
{
    const PosDocumentType *type = find(code);
    return type && type->noPayment;
}

bool PosDocumentTypes::creditNote(const QString &code)
{
    const PosDocumentType *type = find(code);
    return type && type->creditNote;
}

bool PosDocumentTypes::isDeliveryNote(const QString &code)
{
    // Compares against the constant directly, not through the table, with the same trimming and
    // upper-casing as find.
    return code.trimmed().toUpper() == deliveryNote;
}

bool PosDocumentTypes::isTableView(const QString &code)
{
    return code.trimmed().toUpper() == tableView;
}

QString PosDocumentTypes::fiscalTitle(const QString &code)
{
    const PosDocumentType *type = find(code);
    // An unknown code such as "XX" prints as "FATURA SIMPLIFICADA".
    return QString::fromLatin1(type ? type->fiscalTitle : "FATURA SIMPLIFICADA");
}

QList<const PosDocumentType *> PosDocumentTypes::paymentScreenTypes()
{
    QList<const PosDocumentType *> out;
    for (const PosDocumentType &type : kTypes) {
        // An empty button string marks a type the screen does not offer, so this yields DB, TL,
        // GT, GE and RC in that order.
        if (*type.button) {
            out.append(&type);
        }
    }
    return out;
}

// Both codes are in the table, so neither pointer in the list is null.
QList<const PosDocumentType *> PosDocumentTypes::creditOriginTypes()
{
    // The screen offers the sales invoice first.
    return {find(QStringLiteral("VB")), find(QStringLiteral("RC"))};
}

bool PosDocumentTypes::isCreditOrigin(const QString &code)
{
    const PosDocumentType *type = find(code);
    // True exactly for the entries with a non-empty origin key, which are RC and VB.
    return type && *type->creditOriginKey;
}

} // namespace pos
