/*
 * Builds and posts the Mob requests of the table-service workspace and checks the replies of the
 * requests that change a ticket. The read requests go through PosService::postMob with an
 * operation name, a version and a query text. editTicket and joinTables instead build a compact
 * envelope with five-entity escaping and post it with SharedFunctions::soapPost to the namespace's
 * Mob action, at the session's API override. formatMesa validates each table or position before
 * anything is sent. requireEditAccepted and requireJoinAccepted check a reply against the comId,
 * ticket or destination that was sent.
 */
#include "workspace/pos_workspace_service.h"

#include "documents/pos_fiscal_parser.h"
#include "locale/pos_text.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "soap/shared_functions.h"
#include "soap/soap_envelope.h"
#include "soap/soap_settings.h"

#include <QRegularExpression>

namespace pos {

namespace {

// The operation name shared by every ticket read here; the reads differ only in version and query
// text.
const QString posGet = QStringLiteral("POS.Get");

} // namespace

QString PosWorkspaceService::formatMesa(const QString &position)
{
    // Static, so the pattern is compiled once; the anchors make "12a" or a seven-digit number
    // fail.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,6}$"));
    const QString trimmed = position.trimmed();
    if (!digits.match(trimmed).hasMatch()) {
        throw PosError(uiText("invalidPosition"));
    }
    // toInt drops leading zeros, so " 007 " is sent as "7"; six digits always fit in an int.
    return QString::number(trimmed.toInt());
}

QCoro::Task<std::optional<QString>> PosWorkspaceService::duvUdoTables(GlobalData session)
{
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("POS.Tables"), QStringLiteral("1.0"),
                                           QStringLiteral("%"), {});
}

QCoro::Task<std::optional<QString>> PosWorkspaceService::duvUdoConfig(GlobalData session)
{
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("POS.Config"), QStringLiteral("1.0"),
                                           QString(), {});
}

QCoro::Task<std::optional<QString>> PosWorkspaceService::getMesasAbertas(GlobalData session)
{
    co_return co_await PosService::postMob(std::move(session), posGet, QStringLiteral("0.1"), QStringLiteral("%"), {});
}

QCoro::Task<std::optional<QString>> PosWorkspaceService::getMesaTalao(GlobalData session, QString position, bool card)
{
    const QString table = formatMesa(position);
    // A single position is queried as "-" followed by its number, so position "07" becomes the
    // query "-7".
    co_return co_await PosService::postMob(std::move(session), posGet,
                                           card ? QStringLiteral("0.3") : QStringLiteral("0.1"),
                                           QStringLiteral("-") + table, {});
}

QCoro::Task<std::optional<QString>> PosWorkspaceService::getTalaoCompleto(GlobalData session, QString ticket,
                                                                          QString version)
{
    co_return co_await PosService::postMob(std::move(session), posGet, std::move(version), std::move(ticket), {});
}

QCoro::Task<std::optional<QString>> PosWorkspaceService::getHistoricoUltimos50(GlobalData session)
{
    co_return co_await PosService::postMob(std::move(session), posGet, QStringLiteral("0.2"), QStringLiteral("%"), {});
}

QCoro::Task<std::optional<QString>> PosWorkspaceService::getMesaLinhas(GlobalData session, QString position)
{
    // Unlike the POS.Get reads, this one sends the position as a Table element and leaves the
    // query text empty.
    const QList<XmlFragment> elements{XmlFragment::element(QStringLiteral("Table"), formatMesa(position))};
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("POS.Lines"), QStringLiteral("1.0"),
                                           QString(), elements);
}

QCoro::Task<std::optional<QString>> PosWorkspaceService::insertPOS(QString command, GlobalData session, QString table,
                                                                   QString position, int quantity, QString reference,
                                                                   QString version, QString price, QString discount)
{
    // The table is validated first, so an invalid one throws before the request is built.
    const QString normalizedTable = formatMesa(table);
    QString trimmedPosition = position.trimmed();
    // An empty position is sent as "00".
    if (trimmedPosition.isEmpty()) {
        trimmedPosition = QStringLiteral("00");
    }
    // The quantity goes out as a plain integer; price and discount are only trimmed, not checked
    // here.
    const QList<XmlFragment> elements{
        XmlFragment::element(u"Command", command.trimmed()),
        XmlFragment::element(u"Reference", reference.trimmed()),
        XmlFragment::element(u"Quantity", QString::number(quantity)),
        XmlFragment::element(u"Price", price.trimmed()),
        XmlFragment::element(u"Discount", discount.trimmed()),
        XmlFragment::element(u"Table", normalizedTable),
        XmlFragment::element(u"Position", trimmedPosition),
    };
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("POS.Insert"), std::move(version),
                                           QString(), elements);
}

QCoro::Task<std::optional<QString>> PosWorkspaceService::editTicket(QString action, QString comId,
                                                                    GlobalData session, QString position,
                                                                    QString ticket, double percent,
                                                                    Money discountAmount, QString documentType,
                                                                    QString series, QString number)
{
    // Checked first, so an unsupported action throws before any envelope is built or posted.
    if (action != u"POS.Discount" && action != u"POS.Copy") {
        throw PosError(uiText("ticketEditUnsupported", {{QStringLiteral("action"), action}}));
    }
    // The percent is written with five decimals (12.5 becomes "12.50000"); formatMesa in this list
    // can also throw.
    const QList<SoapField> fields{{QStringLiteral("Query"), ticket},
                                  {QStringLiteral("Table"), formatMesa(position)},
                                  {QStringLiteral("Doc_Type"), documentType},
                                  {QStringLiteral("Serie"), series},
                                  {QStringLiteral("Number"), number},
                                  {QStringLiteral("Discount"), QString::number(percent, 'f', 5)},
                                  {QStringLiteral("Amount"), discountAmount.toWireText()}};
    const QString ns = SoapSettings::namespaceUri();
    QString envelope = SoapEnvelope::compactMob(session.sessao, comId, action, fields, ns, ValueEscaping::FiveEntity);
    std::optional<QString> endpoint = PosService::apiOverride(session);
    co_return co_await SharedFunctions::soapPost(ns + QStringLiteral("Mob"), std::move(envelope), std::move(endpoint),
                                                 true);
}

void PosWorkspaceService::requireEditAccepted(const std::optional<QString> &reply, const QString &action,
                                              const QString &comId, const QString &ticket)
{
    PosFieldMap fields;
    // An absent or blank reply, or one the parser rejects, leaves the map empty; every check below
    // then fails and the generic error is thrown.
    if (reply && !reply->trimmed().isEmpty()) {
        try {
            fields = PosFiscalParser::parseFields(*reply);
        } catch (const PosError &) {
            fields = PosFieldMap();
        }
    }
    // A missing field reads as "", and every value is trimmed before it is compared.
    const auto text = [&fields](const char *name) {
        return fields.value(QString::fromLatin1(name)).value_or(QString()).trimmed();
    };
    const auto wholeNumberAboveZero = [](const QString &value) {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        return ok && number > 0;
    };
    // For a copy with ticket "0" the reply's Talao only has to be a whole number above 0: "15"
    // passes, "0" or "abc" does not.
    const bool copyFromEmpty = action == u"POS.Copy" && ticket.trimmed() == u"0";
    const bool ticketMatches = copyFromEmpty ? wholeNumberAboveZero(text("Talao")) : text("Talao") == ticket.trimmed();
    // Status is compared ignoring case ("ok" passes); ComId and Talao must match exactly after
    // trimming.
    if (text("Status").toUpper() == u"OK" && text("ComId") == comId && ticketMatches) {
        return;
    }
    // faultstring is reported ahead of Error when both are present.
    for (const char *name : {"faultstring", "Error"}) {
        if (!text(name).isEmpty()) {
            throw PosError(text(name));
        }
    }
    throw PosError(uiText("actionNotConfirmed", {{QStringLiteral("action"), action}}));
}

QCoro::Task<std::optional<QString>> PosWorkspaceService::joinTables(QString comId, GlobalData session,
                                                                    QString destination, QStringList sources)
{
    // Whole after trimming as toLongLong reads it, so a signed value such as "-3" also passes.
    const auto whole = [](const QString &text) {
        bool ok = false;
        text.trimmed().toLongLong(&ok);
        return ok;
    };
    // An empty source list makes the request invalid. Sources are compared with the destination as
    // numbers, so destination "5" with source "05" is refused.
    bool valid = whole(destination) && !sources.isEmpty();
    for (const QString &source : std::as_const(sources)) {
        valid = valid && whole(source) && source.trimmed().toLongLong() != destination.trimmed().toLongLong();
    }
    if (!valid) {
        throw PosError(uiText("joinInvalidTickets"));
    }
    QStringList trimmed;
    for (const QString &source : std::as_const(sources)) {
        // Sources are sent trimmed and joined by commas: {" 3", "4 "} becomes "3,4".
        trimmed << source.trimmed();
    }
    const QList<SoapField> fields{{QStringLiteral("DestinationTicket"), destination.trimmed()},
                                  {QStringLiteral("SourceTickets"), trimmed.join(u',')}};
    const QString ns = SoapSettings::namespaceUri();
    QString envelope = SoapEnvelope::compactMob(session.sessao, comId, QStringLiteral("POS.JoinTables"), fields, ns,
                                                ValueEscaping::FiveEntity);
    std::optional<QString> endpoint = PosService::apiOverride(session);
    co_return co_await SharedFunctions::soapPost(ns + QStringLiteral("Mob"), std::move(envelope), std::move(endpoint),
                                                 true);
}

void PosWorkspaceService::requireJoinAccepted(const std::optional<QString> &reply, const QString &destination)
{
    PosFieldMap fields;
    if (reply && !reply->trimmed().isEmpty()) {
        try {
            fields = PosFiscalParser::parseFields(*reply);
        } catch (const PosError &) {
            fields = PosFieldMap();
        }
    }
    const auto text = [&fields](const char *name) {
        return fields.value(QString::fromLatin1(name)).value_or(QString()).trimmed();
    };
    // Unlike the edit check, this comparison is case-sensitive: the OK field must be exactly "Ok".
    if (text("OK") == u"Ok" && text("Talao_Destino") == destination.trimmed()) {
        return;
    }
    // Same order as for edits: faultstring first, then Error.
    for (const char *name : {"faultstring", "Error"}) {
        if (!text(name).isEmpty()) {
            throw PosError(text(name));
        }
    }
    throw PosError(uiText("joinNotConfirmed"));
}

} // namespace pos
