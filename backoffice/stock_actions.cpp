// Stock bookings from the stock terminal: goods received from a supplier and inventory counts, one article at a
// time, collected in open stock documents and applied to the stock on hand at once.
#include "amounts.h"
#include "service.h"

namespace backoffice {

namespace {

[[noreturn]] void refuse(const char *code, const QString &text)
{
    throw ActionError{QString::fromLatin1(code), text};
}

// Largest quantity one booking takes (thousandths): a million units.
constexpr qint64 kMaxQuantityMilli = 1000000000;

// A quantity as the terminal sends it ("1.5", "2"); blank is 0. Refuses text that is not a number, negative
// numbers and more than three decimals.
qint64 bookedQuantity(const QString &text, const QString &name)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    const auto value = parseMilli(trimmed);
    if (!value || *value < 0 || *value > kMaxQuantityMilli)
        refuse("quantidade_invalida", QStringLiteral("Quantidade inválida em %1: %2.").arg(name, trimmed.left(20)));
    return *value;
}

// The open stock document of a company for a document type and entity, opened when there is none.
qint64 openStockDocument(const Database &db, const ActionContext &ctx, const QString &docType, qint64 entity,
                         const QString &warehouse)
{
    const QVariant open = db.scalar(QStringLiteral("SELECT id FROM stock_document WHERE company_code = ? AND "
                                                   "doc_type = ? AND entity_code = ? AND state = 'A'"),
                                    {ctx.company, docType, entity});
    if (open.isValid())
        return open.toLongLong();
    return db
        .scalar(QStringLiteral("INSERT INTO stock_document (company_code, doc_type, entity_code, warehouse, "
                               "opened_at, opened_by) VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
                {ctx.company, docType, entity, warehouse, localTimestamp(ctx.now), ctx.user.userId})
        .toLongLong();
}

} // namespace

// One booking. An entrance ("Entrance") adds the quantity to the stock on hand and goes into the supplier's open
// goods-received document (GRE); an inventory count ("Stock") sets the stock on hand to the counted quantity and
// goes into the open inventory document of the sign of its difference (INV for a surplus or no difference, INV-
// for a shortage). The quantity booked is `Qty`, or `GrossQty` when `Qty` is 0.
QString Service::saveStock(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    const QString mode = request.query().trimmed();
    const bool entrance = mode.compare(QLatin1String("Entrance"), Qt::CaseInsensitive) == 0;
    if (!entrance && mode.compare(QLatin1String("Stock"), Qt::CaseInsensitive) != 0)
        refuse("tipo_movimento_invalido",
               QStringLiteral("Tipo de movimento desconhecido: %1 (Entrance ou Stock).").arg(mode.left(20)));

    const QString entityText = request.value(QStringLiteral("Entity")).trimmed();
    qint64 entity = 0;
    if (entrance) {
        bool ok = false;
        entity = entityText.toLongLong(&ok);
        if (!ok || entity <= 0 ||
            !m_db.scalar(QStringLiteral("SELECT 1 FROM entity WHERE company_code = ? AND code = ? AND kind = 'S' AND "
                                        "active = 1"),
                         {ctx.company, entity})
                 .isValid())
            refuse("fornecedor_inexistente",
                   QStringLiteral("A entidade %1 não é fornecedor desta empresa.").arg(entityText.left(20)));
    } else if (!entityText.isEmpty() && entityText != QLatin1String("0")) {
        refuse("entidade_invalida", QStringLiteral("Um inventário é lançado contra a entidade 0."));
    }

    const QString product = request.value(QStringLiteral("Product")).trimmed();
    const auto article = findArticle(ctx.company, product);
    if (!article)
        refuse("artigo_inexistente", QStringLiteral("Artigo inexistente ou inativo: %1.").arg(product.left(40)));
    if (!article->stockControl)
        refuse("artigo_sem_stock", QStringLiteral("O artigo %1 não tem controlo de stock.").arg(article->reference));

    const qint64 qty = bookedQuantity(request.value(QStringLiteral("Qty")), QStringLiteral("Qty"));
    const qint64 grossQty = bookedQuantity(request.value(QStringLiteral("GrossQty")), QStringLiteral("GrossQty"));
    if (qty <= 0 && grossQty <= 0)
        refuse("quantidade_obrigatoria", QStringLiteral("Indique uma quantidade maior do que zero."));
    const qint64 booked = qty > 0 ? qty : grossQty;

    QString unit = request.value(QStringLiteral("Type")).trimmed();
    if (unit.isEmpty())
        unit = QStringLiteral("Un");
    if (unit.compare(QLatin1String("Un"), Qt::CaseInsensitive) != 0 &&
        unit.compare(QLatin1String("Br"), Qt::CaseInsensitive) != 0)
        refuse("unidade_invalida", QStringLiteral("Unidade desconhecida: %1 (Un ou Br).").arg(unit.left(10)));
    unit = unit.left(1).toUpper() + unit.mid(1).toLower();

    const QString warehouse =
        m_db.scalar(QStringLiteral("SELECT default_warehouse FROM company WHERE code = ?"), {ctx.company}).toString();
    const qint64 before = m_db.scalar(QStringLiteral("SELECT qty_milli FROM stock_level WHERE company_code = ? AND "
                                                     "warehouse = ? AND reference = ?"),
                                      {ctx.company, warehouse, article->reference})
                              .toLongLong();
    const qint64 after = entrance ? before + booked : booked;
    const QString docType =
        entrance ? QStringLiteral("GRE") : (after < before ? QStringLiteral("INV-") : QStringLiteral("INV"));
    const qint64 document = openStockDocument(m_db, ctx, docType, entity, warehouse);
    const int lineNo = m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(line_no), 0) + 1 FROM stock_document_line "
                                                  "WHERE document_id = ?"),
                                   {document})
                           .toInt();
    const QString now = localTimestamp(ctx.now);
    m_db.exec(QStringLiteral("INSERT INTO stock_document_line (document_id, line_no, reference, description, unit, "
                             "qty_milli, gross_qty_milli, before_milli, after_milli, comid, user_id, created_at) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {document, lineNo, article->reference, article->description, unit, qty, grossQty, before, after,
               request.comId, ctx.user.userId, now});
    m_db.exec(QStringLiteral("INSERT INTO stock_level (company_code, warehouse, reference, qty_milli) VALUES (?, ?, ?, "
                             "?) ON CONFLICT (company_code, warehouse, reference) DO UPDATE SET qty_milli = "
                             "excluded.qty_milli"),
              {ctx.company, warehouse, article->reference, after});
    if (after != before)
        m_db.exec(QStringLiteral("INSERT INTO stock_movement (company_code, warehouse, reference, qty_delta_milli, "
                                 "source, source_id, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                  {ctx.company, warehouse, article->reference, after - before,
                   entrance ? QStringLiteral("stock_entrance") : QStringLiteral("inventory"), document, ctx.user.userId,
                   now});

    return dataSet({{{QStringLiteral("Status"), QStringLiteral("OK")},
                     {QStringLiteral("ComId"), request.comId},
                     {QStringLiteral("Documento"), QString::number(document)},
                     {QStringLiteral("Tipo_Documento"), docType},
                     {QStringLiteral("Linha"), QString::number(lineNo)},
                     {QStringLiteral("Referencia"), article->reference},
                     {QStringLiteral("Quantidade"), formatQuantity(booked)},
                     {QStringLiteral("Existencias"), formatQuantity(after)}}});
}

} // namespace backoffice
