/*
 * Parses, prints and applies fault rules held in a FaultPlan. parseRule turns one text rule into a
 * FaultRule, and describe turns the stored rules back into that text. take and consume match
 * stored rules against a request's action, count down limited uses, and drop rules that reach
 * zero. take serves every kind except WithholdFiscal, which only consume hands out. Only take
 * draws from the plan's random generator, both for chance and for a value within a range.
 */
#include "fault_plan.h"

#include <QRegularExpression>

namespace backoffice {

namespace {
struct KindName
{
    FaultKind kind;
    const char *name;
};
// Maps each kind to its rule spelling in both directions; parseRule and describe scan it linearly.
constexpr KindName kKinds[] = {{FaultKind::Latency, "latency"},
                               {FaultKind::Drop, "drop"},
                               {FaultKind::Http500, "http500"},
                               {FaultKind::Expired, "expired"},
                               {FaultKind::Malformed, "malformed"},
                               {FaultKind::Truncated, "truncated"},
                               {FaultKind::Escaped, "escaped"},
                               {FaultKind::WithholdFiscal, "withhold-fiscal"}};
} // namespace

std::optional<FaultRule> FaultPlan::parseRule(const QString &text, QString *error)
{
    // Compiled once. Group 1 is the action, 2 the hyphenated lower-case kind, 3 PARAM, 4 MAX, 5
    // TIMES and 6 CHANCE; the digit limits keep every number within int. For example
    // "POS.Insert=latency:200-800*3%50" gives parameter 200, parameterMax 800, remaining 3 and
    // chance 50.
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z0-9_.*]+)=([a-z0-9]+(?:-[a-z0-9]+)*)(?::(\\d{1,7})(?:-(\\d{1,7}))?)?(?:\\*(\\d{1,6}))?"
                       "(?:%(\\d{1,3}))?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        if (error)
            *error = QStringLiteral("bad fault rule \"%1\" (expected ACTION=KIND[:PARAM[-MAX]][*TIMES][%CHANCE])")
                         .arg(text);
        return std::nullopt;
    }
    FaultRule rule;
    rule.action = match.captured(1);
    bool known = false;
    for (const KindName &kind : kKinds)
        if (match.captured(2) == QLatin1String(kind.name)) {
            rule.kind = kind.kind;
            known = true;
        }
    if (!known) {
        if (error)
            *error = QStringLiteral("unknown fault kind \"%1\"").arg(match.captured(2));
        return std::nullopt;
    }
    rule.parameter = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    rule.parameterMax = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    rule.remaining = match.captured(5).isEmpty() ? -1 : match.captured(5).toInt();
    rule.chance = match.captured(6).isEmpty() ? 100 : match.captured(6).toInt();
    // A parameterMax of 0 means no range, so only a given MAX is checked against MIN; MAX equal to
    // MIN is accepted and acts as a fixed value.
    if (rule.chance < 1 || rule.chance > 100 || (rule.parameterMax && rule.parameterMax < rule.parameter)) {
        if (error)
            *error = QStringLiteral("bad fault rule \"%1\" (chance 1-100, range MIN-MAX)").arg(text);
        return std::nullopt;
    }
    return rule;
}

QStringList FaultPlan::describe() const
{
    QStringList out;
    for (const FaultRule &rule : m_rules) {
        QString name;
        for (const KindName &kind : kKinds)
            if (kind.kind == rule.kind)
                name = QLatin1String(kind.name);
        // PARAM is printed when either end is non-zero, and MAX only when it is above PARAM, so a
        // rule whose MAX equals its MIN prints as MIN alone.
        QString text = rule.action + QLatin1Char('=') + name;
        if (rule.parameter || rule.parameterMax)
            text += QLatin1Char(':') + QString::number(rule.parameter);
        if (rule.parameterMax > rule.parameter)
            text += QLatin1Char('-') + QString::number(rule.parameterMax);
        if (rule.remaining >= 0)
            text += QLatin1Char('*') + QString::number(rule.remaining);
        if (rule.chance < 100)
            text += QLatin1Char('%') + QString::number(rule.chance);
        out << text;
    }
    return out;
}

QList<FaultRule> FaultPlan::take(const QString &action)
{
    QList<FaultRule> out;
    for (FaultRule &rule : m_rules) {
        if (rule.remaining == 0 || rule.kind == FaultKind::WithholdFiscal)
            continue;
        if (rule.action != QLatin1String("*") && rule.action.compare(action, Qt::CaseInsensitive) != 0)
            continue;
        // bounded(100) yields 0 to 99, so chance 30 passes for 30 of the 100 values; a skipped
        // request uses none of the rule's TIMES.
        if (rule.chance < 100 && int(m_random.bounded(100)) >= rule.chance)
            continue;
        FaultRule applied = rule;
        // The copy gets the drawn value while the stored rule keeps its range: for 200-800,
        // bounded(601) adds 0 to 600.
        if (rule.parameterMax > rule.parameter)
            applied.parameter = rule.parameter + int(m_random.bounded(rule.parameterMax - rule.parameter + 1));
        out.append(applied);
        if (rule.remaining > 0)
            --rule.remaining;
    }
    // Exhausted rules are removed only after the loop, so the references used above stay valid.
    m_rules.removeIf([](const FaultRule &rule) { return rule.remaining == 0; });
    return out;
}

bool FaultPlan::consume(const QString &action, FaultKind kind)
{
    for (FaultRule &rule : m_rules) {
        if (rule.kind != kind || rule.remaining == 0)
            continue;
        if (rule.action != QLatin1String("*") && rule.action.compare(action, Qt::CaseInsensitive) != 0)
            continue;
        if (rule.remaining > 0)
            --rule.remaining;
        // Only the first matching rule spends a use, and unlimited rules stay; removing here is
        // harmless because the loop is left at once.
        m_rules.removeIf([](const FaultRule &r) { return r.remaining == 0; });
        return true;
    }
    return false;
}

} // namespace backoffice
