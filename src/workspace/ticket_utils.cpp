#include "ticket_utils.h"

#include "pos_document_money.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace pos {

namespace {

QString withoutBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) {
            out.append(c);
        }
    }
    return out;
}

double parseDecimal(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

struct Group
{
    QString referencia;
    QString descricao;
    double quantidade = 0;
    double total = 0;
    QStringList detalhes;

    void addDetail(const QString &detail)
    {
        if (!detail.isEmpty() && !detalhes.contains(detail)) {
            detalhes.append(detail);
        }
    }
};

} // namespace

namespace ticket {

double parseMoney(const QString &text)
{
    return PosDocumentMoney::parse(text);
}

QString formatMoney(double value)
{
    QString text = QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    // A sum that is zero but for the last bits of a double must not show as "-0,00".
    if (text == u"-0,00") {
        text.remove(0, 1);
    }
    return text;
}

QString formatQtd(double value)
{
    const double whole = std::round(value);
    if (std::abs(value - whole) < 0.0000001) {
        return QString::number(static_cast<qint64>(whole));
    }
    return QString::number(value, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString cleanDetail(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\r\\n;]+"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == u"-") {
        return {};
    }
    QStringList kept;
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
    QHash<QString, qsizetype> byLineNumber;
    qsizetype latest = -1;

    for (const LinhaPos &line : lines) {
        const double quantity = parseMoney(line.quantidade);
        const double total = parseMoney(line.valorLinhaTotal);
        const double unit = parseMoney(line.valor);
        const QString number = line.numeroLinha.trimmed();

        if (!number.isEmpty()) {
            const auto found = byLineNumber.constFind(number);
            if (found != byLineNumber.constEnd()) {
                groups[*found].addDetail(cleanDetail(linhaFlavorText(line)));
                continue;
            }
        } else if (unit == 0 && total == 0 && latest >= 0) {
            groups[latest].addDetail(cleanDetail(linhaFlavorText(line)));
            continue;
        }

        Group group;
        group.referencia = line.referencia;
        group.descricao = line.descricao;
        group.quantidade = quantity;
        group.total = total;
        group.addDetail(cleanDetail(line.flavours));
        groups.append(std::move(group));
        latest = groups.size() - 1;
        if (!number.isEmpty()) {
            byLineNumber.insert(number, latest);
        }
    }

    QList<LinhaUI> out;
    for (const Group &group : groups) {
        if (group.quantidade > 0) {
            out.append(LinhaUI{group.referencia, group.descricao, formatQtd(group.quantidade), formatMoney(group.total),
                               group.detalhes.join(QLatin1Char('\n'))});
        }
    }
    return out;
}

bool linhaContaParaParcial(const LinhaPos &line)
{
    return parseMoney(line.quantidade) > 0 && (parseMoney(line.valor) != 0 || parseMoney(line.valorLinhaTotal) != 0);
}

} // namespace ticket

double classicNumber(const QString &text)
{
    return parseDecimal(withoutBlanks(text).replace(QLatin1Char(','), QLatin1Char('.')));
}

std::optional<QDateTime> parseLocalDateTime(const QString &text)
{
    QString value = text.trimmed();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i).isSpace()) {
            value[i] = QLatin1Char('T');
        }
    }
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
