#pragma once

#include <QRandomGenerator>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace backoffice {

// Faults injected into answers, for tests of the client's failure paths. A rule names an action
// ("POS.Insert", "Access", or "*" for every action), a kind, an optional parameter and an
// optional number of uses: "ACTION=KIND[:PARAM][*TIMES][%CHANCE]". PARAM may be a range "MIN-MAX" (a
// latency drawn anew for each request); CHANCE (1-100) makes the rule apply to that share of the
// requests, drawn from a generator with a fixed seed so that a run can be repeated; a request it does
// not apply to uses none of its TIMES.
enum class FaultKind {
    Latency,       // answer after PARAM milliseconds
    Drop,          // apply the request, then close the connection without an answer
    Http500,       // refuse with HTTP 500 and a SOAP fault (nothing applied)
    Expired,       // answer the expired-session fault (nothing applied)
    Malformed,     // apply, then answer with broken XML
    Truncated,     // apply, then send the headers and half of the answer, and close the connection
    Escaped,       // apply, then answer with the result carried as entity-escaped text
    WithholdFiscal // POS.Get 2.0 answers without a fiscal identity
};

struct FaultRule
{
    QString action;
    FaultKind kind = FaultKind::Latency;
    int parameter = 0;
    int parameterMax = 0; // above parameter: the upper end of a range
    int remaining = -1;   // -1 = unlimited
    int chance = 100;     // percent of the requests
};

class FaultPlan
{
public:
    // Parses one rule; nullopt with a message on bad syntax.
    static std::optional<FaultRule> parseRule(const QString &text, QString *error);

    void add(const FaultRule &rule) { m_rules.append(rule); }
    void clear() { m_rules.clear(); }
    bool isEmpty() const { return m_rules.isEmpty(); }
    QStringList describe() const;
    const QList<FaultRule> &rules() const { return m_rules; }

    // The rules that apply to this action now; each use counts down limited rules.
    QList<FaultRule> take(const QString &action);
    // True (and one use consumed) when a rule of this kind applies to this action.
    bool consume(const QString &action, FaultKind kind);

private:
    QList<FaultRule> m_rules;
    QRandomGenerator m_random{20261215};
};

} // namespace backoffice
