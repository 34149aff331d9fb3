/*
 * Groups raw ticket lines into display lines, cleans detail texts and reads back-office
 * date-times. agruparLinhas walks the lines once, in order. A line with amounts, or with a line
 * number not seen before, opens a Group; any other line is folded into an existing group as a
 * detail, and repeated details are kept once. Groups without a positive quantity are dropped when
 * the display lines are written. cleanDetail and linhaFlavorText build every detail text.
 */
#include "workspace/ticket_utils.h"

#include "money/money.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace pos {

namespace {

// Quantity and total come only from the row that opened the group; rows folded in add details,
// never amounts.
struct Group
{
    QString referencia;
    QString descricao;
    double quantidade = 0;
    Money total;
    QStringList detalhes;

    void addDetail(const QString &detail)
    {
        // A detail equal to one already kept is skipped, so two folded rows with the same text
        // give one detail.
        if (!detail.isEmpty() && !detalhes.contains(detail)) {
            detalhes.append(detail);
        }
    }
};

} // namespace

namespace ticket {

QString cleanDetail(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\r\\n;]+"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == u"-") {
        return {};
    }
    QStringList kept;
    // Any run of CR, LF or ";" splits the text: "Sugar; no ice\n-" gives "Sugar\nno ice".
    for (const QString &part : trimmed.split(separators)) {
        const QString piece = part.trimmed();
        if (!piece.isEmpty() && piece != u"-") {
            kept.append(piece);
        }
    }
    return kept.join(QLatin1Char('\n'));
}

QString linhaFlavorText(const LinhaPos &line)
{
    QString base = line.descricao.trimmed();
    if (base.isEmpty()) {
        base = line.referencia.trimmed();
    }
    const QString details = cleanDetail(line.flavours);
    if (details.isEmpty()) {
        return base;
    }
    return base.isEmpty() ? details : base + QLatin1Char('\n') + details;
}

QList<LinhaUI> agruparLinhas(const QList<LinhaPos> &lines)
{
    QList<Group> groups;
    // Maps a trimmed line number to its group's index, so a later row with the same number joins
    // the first group that had it.
    QHash<QString, qsizetype> byLineNumber;
    qsizetype latest = -1;

    for (const LinhaPos &line : lines) {
        const double quantity = number::readDecimal(line.quantidade);
        const Money total = Money::read(line.valorLinhaTotal);
        const Money unit = Money::read(line.valor);
        const QString number = line.numeroLinha.trimmed();

        // A row with an already seen number becomes a detail. A row without a number, price or
        // total belongs to the previous group; before any group exists (latest is -1), it opens
        // its own.
        if (!number.isEmpty()) {
            const auto found = byLineNumber.constFind(number);
            if (found != byLineNumber.constEnd()) {
                groups[*found].addDetail(cleanDetail(linhaFlavorText(line)));
                continue;
            }
        } else if (unit.isZero() && total.isZero() && latest >= 0) {
            groups[latest].addDetail(cleanDetail(linhaFlavorText(line)));
            continue;
        }

        Group group;
        group.referencia = line.referencia;
        group.descricao = line.descricao;
        group.quantidade = quantity;
        group.total = total;
        // The opening row adds only its flavours, not its description, which is already the
        // group's own.
        group.addDetail(cleanDetail(line.flavours));
        groups.append(std::move(group));
        latest = groups.size() - 1;
        if (!number.isEmpty()) {
            byLineNumber.insert(number, latest);
        }
    }

    QList<LinhaUI> out;
    for (const Group &group : groups) {
        // A group opened by a row with quantity 0 or less is never shown, even if other rows were
        // folded into it.
        if (group.quantidade > 0) {
            out.append(LinhaUI{group.referencia, group.descricao, number::quantityText(group.quantidade), group.total.toText(),
                               group.detalhes.join(QLatin1Char('\n'))});
        }
    }
    return out;
}

bool linhaContaParaParcial(const LinhaPos &line)
{
    return number::readDecimal(line.quantidade) > 0 &&
           (!Money::read(line.valor).isZero() || !Money::read(line.valorLinhaTotal).isZero());
}

} // namespace ticket

std::optional<QDateTime> parseLocalDateTime(const QString &text)
{
    QString value = text.trimmed();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    // Every blank is replaced, not only the first one.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i).isSpace()) {
            value[i] = QLatin1Char('T');
        }
    }
    // The millisecond form is tried first, then plain ISO.
    QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        parsed = QDateTime::fromString(value, Qt::ISODate);
    }
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace pos
