#include "classic_ticket_line.h"

#include "linha_pos_reader.h"
#include "pos_temporary_service.h"
#include "ticket_utils.h"

namespace pos {

QList<LinhaPos> temporaryLines(const PosTemporaryResult &result)
{
    QList<LinhaPos> lines;
    lines.reserve(result.lines.size());
    for (const QMap<QString, QString> &map : result.lines) {
        lines.append(LinhaPosReader::fromEntryLine(map));
    }
    return lines;
}

ClassicTicketLine ClassicTicketLine::fromLinhaUi(const LinhaUI &line)
{
    return ClassicTicketLine{line.referencia, line.descricao, line.detalhes, line.quantidade,
                             classicNumber(line.total)};
}

QVariantMap ClassicTicketLine::toVariantMap() const
{
    return QVariantMap{{QStringLiteral("reference"), reference},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("details"), details},
                       {QStringLiteral("quantity"), quantity},
                       {QStringLiteral("total"), ticket::formatMoney(total)}};
}

} // namespace pos
