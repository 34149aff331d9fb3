#pragma once

#include "config/global_data.h"
#include "workspace/produto_pos.h"

#include <QList>
#include <QString>

#include <optional>

namespace pos {

// One line of a dictated or typed stock list ("45 do L50").
struct StockVoiceItem
{
    QString id;        // unique within the screen
    QString quantity;  // decimal with a full stop
    QString reference; // the first word after the preposition
    QString detail;    // the other words, possibly empty

    // reference, or reference + " · " + detail.
    QString label() const;
    friend bool operator==(const StockVoiceItem &, const StockVoiceItem &) = default;
};

enum class PosStockMode { inventory, entrance };

namespace stock {

// The stock screen is for users of level 0, 1 or 2 without the POS and without the salesperson flag.
bool canUseStock(const GlobalData &session);

// "45 do L50; 1200 do por1234 cor 0": one item per piece (";" or a line break between pieces) of the
// form quantity, preposition (do, da, de, dos, das, d), reference and detail. Pieces of another form
// are skipped. The ids are idBase + "-" + the position among the items.
QList<StockVoiceItem> parseVoiceStock(const QString &text, const QString &idBase);

// A quantity field as booked: trimmed, "," as "."; nothing when it is not a number.
std::optional<QString> quantityText(const QString &field);
// The quantity a scan is booked with: "1" for no number or one of 0 or less, a whole value without
// decimals ("2,0" gives "2"), otherwise the field with "," as ".".
QString scanQuantity(const QString &field);
// How a booking names an article: its description with "_" as blanks, or its code.
QString describe(const ProdutoPos &product);

// The products of a POS.ReadProduct answer as the stock screen reads them: the Table rows (or those
// inside the XML_F52E2B61-18A1-11d1-B105-00805F49916B elements), code from Referencia / Reference /
// Produto, description from Descricao / Description, Preco_Venda, unit from Unidade / Type, stock
// flag from Stock / stock / TemStock / Tem_Stock, and Existencias for the quantity on hand.
QList<ProdutoPos> parseStockProducts(const QString &body);

} // namespace stock

} // namespace pos
