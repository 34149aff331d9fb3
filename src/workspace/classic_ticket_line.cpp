/*
 * Converts back-office answers and grouped display lines into the ticket panel's line values.
 * temporaryLines reads each map of a confirmed temporary entry through LinhaPosReader, and
 * ClassicTicketLine is built from a LinhaUI and written back out as a map for the screen.
 */
#include "workspace/classic_ticket_line.h"

#include "documents/linha_pos_reader.h"
#include "soap/pos_temporary_service.h"
#include "workspace/ticket_utils.h"

namespace pos {

QList<LinhaPos> temporaryLines(const PosTemporaryResult &result)
{
    QList<LinhaPos> lines;
    // Gives one LinhaPos per map, in the order the result holds them; an empty result gives an
    // empty list.
    lines.reserve(result.lines.size());
    for (const QMap<QString, QString> &map : result.lines) {
        lines.append(LinhaPosReader::fromEntryLine(map));
    }
    return lines;
}

ClassicTicketLine ClassicTicketLine::fromLinhaUi(const LinhaUI &line)
{
    // The total text is read into Money here, so toVariantMap later writes it in Money's own text
    // form.
    return ClassicTicketLine{line.referencia, line.descricao, line.detalhes, line.quantidade,
                             Money::read(line.total)};
}

QVariantMap ClassicTicketLine::toVariantMap() const
{
    return QVariantMap{{QStringLiteral("reference"), reference},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("details"), details},
                       {QStringLiteral("quantity"), quantity},
                       {QStringLiteral("total"), total.toText()}};
}

} // namespace pos
