/*
 * Sends a partial close, in which a chosen subset of a ticket's lines, with quantities, is issued
 * as its own document. The reply must name both an issued ticket and a remaining ticket.
 * PosPartialCloseLine holds a ticket line with the quantity chosen and turns back into a ticket
 * line whose total is prorated. buildSoapEnvelope validates the lines and fields and assembles the
 * POS.PartialClose request. partialClosePOS routes that request through PosCloseAttemptStore like
 * a full close, checks the reply with parseAck, and only then removes the pending record.
 */
#include "payment/pos_partial_close.h"

#include "documents/pos_fiscal_parser.h"
#include "locale/pos_text.h"
#include "payment/pos_close_attempt_store.h"
#include "soap/pos_service.h"
#include "soap/pos_error.h"
#include "soap/soap_envelope.h"
#include "soap/soap_settings.h"
#include "workspace/pos_workspace_service.h"

#include <cmath>

namespace pos {

namespace {

XmlFragment element(const char *name, const QString &value)
{
    return XmlFragment::element(QString::fromLatin1(name), value);
}

// A quantity as the tickets write it: three decimals, a decimal comma, trailing zeros and a trailing
// comma removed ("2", "1,5").
QString shortQuantity(double quantity)
{
    // Example: 2.0 gives "2.000", then "2." after the zeros, then "2"; 1.5 gives "1.500", "1.5",
    // then "1,5".
    QString text = QString::number(quantity, 'f', 3);
    // The decimal point stops the loop, so zeros before it, as in "10.000", are kept.
    while (text.contains(u'.') && text.endsWith(u'0')) {
        text.chop(1);
    }
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    return text.replace(u'.', u',');
}

} // namespace

PosPartialCloseLine PosPartialCloseLine::fromLinha(const LinhaPos &line, double quantity)
{
    // The chosen quantity comes from the caller; the ticket's own quantity is read from the line's
    // text through Money::read.
    return PosPartialCloseLine{line.numeroLinha,
                               line.numeroLinhaDocumento,
                               line.referencia,
                               line.descricao,
                               quantity,
                               Money::read(line.quantidade).toDouble(),
                               line.valor,
                               line.valorLinhaTotal,
                               line.percentagemImposto,
                               line.flavours,
                               line.lei};
}

Money PosPartialCloseLine::selectedAmount() const
{
    // A zero or negative ticket quantity would make the ratio meaningless or divide by zero, so
    // the amount is empty.
    if (ticketQuantity <= 0) {
        return Money();
    }
    // Example: total 9.00, ticket quantity 3, chosen 2 gives 9.00 times 2/3, that is 6.00.
    return Money::read(valorLinhaTotal).times(selectedQuantity / ticketQuantity);
}

LinhaPos PosPartialCloseLine::toLinhaPos() const
{
    LinhaPos line;
    line.numeroLinha = numeroLinha;
    line.numeroLinhaDocumento = numeroLinhaDocumento;
    line.referencia = referencia;
    line.descricao = descricao;
    // Written in the ticket's form with a decimal comma, unlike the three-decimal dotted quantity
    // in the request.
    line.quantidade = shortQuantity(selectedQuantity);
    line.valor = valor;
    // With no usable ticket quantity the original total is kept, since it cannot be prorated.
    line.valorLinhaTotal = ticketQuantity <= 0 ? valorLinhaTotal : selectedAmount().toText();
    line.percentagemImposto = percentagemImposto;
    line.flavours = flavours;
    line.lei = lei;
    return line;
}

QString PosPartialCloseLine::key(const LinhaPos &line)
{
    // The document line number wins, then the line number, and only then reference, description
    // and unit value, e.g. "A1|Cafe|0,80"; only the numbers are trimmed.
    if (!line.numeroLinhaDocumento.trimmed().isEmpty()) {
        return line.numeroLinhaDocumento.trimmed();
    }
    if (!line.numeroLinha.trimmed().isEmpty()) {
        return line.numeroLinha.trimmed();
    }
    return line.referencia + u'|' + line.descricao + u'|' + line.valor;
}

QString PosPartialCloseContract::buildSoapEnvelope(const GlobalData &session, const QString &comId,
                                                   const PosCloseFields &fields, const QString &position,
                                                   const QList<PosPartialCloseLine> &lines,
                                                   const QList<PosInvoicePaymentPart> &payments)
{
    // The lines are checked before the fields, so an empty selection reports partialCloseNoLines
    // even when checkClose would also refuse.
    if (lines.isEmpty()) {
        throw PosError(uiText("partialCloseNoLines"));
    }
    for (const PosPartialCloseLine &line : lines) {
        // Written as !(q > 0) so that zero, negatives and NaN all fail.
        if (line.numeroLinha.trimmed().isEmpty() || line.numeroLinhaDocumento.trimmed().isEmpty() ||
            !(line.selectedQuantity > 0)) {
            throw PosError(uiText("partialCloseBadLine"));
        }
    }
    PosCloseService::checkClose(fields);

    SoapEnvelope::Mob request;
    request.session = session.sessao;
    request.comId = comId;
    request.action = QStringLiteral("POS.PartialClose");
    request.query = fields.ticket;
    // Table and ticket come first, followed by the same document fields as a full close.
    request.elements = {element("Table", PosWorkspaceService::formatMesa(position)), element("Talao", fields.ticket)};
    request.elements << PosCloseService::closeElements(fields);
    QList<XmlFragment> linhas;
    for (const PosPartialCloseLine &line : lines) {
        linhas << XmlFragment::element(
            u"Linha", QList<XmlFragment>{element("Numero_Linha", line.numeroLinha.trimmed()),
                                         element("Numero_Linha_Documento", line.numeroLinhaDocumento.trimmed()),
                                         element("Reference", line.referencia),
                                         element("Quantity", QString::number(line.selectedQuantity, 'f', 3))});
    }
    request.elements << XmlFragment::element(u"Linhas", linhas);
    QList<XmlFragment> pagamentos;
    // amount is taken by value, so the comma-to-dot replacement leaves the caller's payment part
    // unchanged.
    const auto payment = [](const QString &type, QString amount) {
        return XmlFragment::element(u"Pagamento", QList<XmlFragment>{element("Payment_Type", type),
                                                                     element("Amount", amount.replace(u',', u'.'))});
    };
    for (const PosInvoicePaymentPart &part : payments) {
        pagamentos << payment(part.methodCode, part.amount);
    }
    // Without payment parts, one Pagamento carries the close's own payment type and amount, e.g.
    // "12,50" sent as "12.50".
    if (payments.isEmpty()) {
        pagamentos << payment(fields.paymentType, fields.amount);
    }
    request.elements << XmlFragment::element(u"Pagamentos", pagamentos);
    return SoapEnvelope::mob(request, SoapSettings::namespaceUri());
}

QCoro::Task<PosPartialCloseAck> PosPartialCloseContract::partialClosePOS(GlobalData session, PosCloseFields fields,
                                                                         QString position,
                                                                         QList<PosPartialCloseLine> lines,
                                                                         QList<PosInvoicePaymentPart> payments,
                                                                         QString fingerprintSeed)
{
    // Refused before anything is kept or sent.
    (void)buildSoapEnvelope(session, QString(), fields, position, lines, payments);
    // A reply is kept only if parseAck accepts it against the id the store used; otherwise a retry
    // posts again with the same id.
    PosCloseAttemptStore::Acceptance accepted = [](const QString &reply, const QString &comId) {
        try {
            parseAck(reply, comId);
            return true;
        } catch (const PosError &) {
            return false;
        }
    };
    // Everything is captured by value, because the store calls this builder again after the
    // caller's arguments are gone.
    PosCloseAttemptStore::BodyBuilder body = [session, fields, position, lines, payments](const QString &comId,
                                                                                          const QString &token) {
        GlobalData sender = session;
        sender.sessao = token;
        return buildSoapEnvelope(sender, comId, fields, position, lines, payments);
    };
    PosCloseAttemptStore::ComIdMaker comId = [session]() { return PosService::newComId(session); };
    PosCloseAttemptStore::Sender sender = [session](QString envelope) -> QCoro::Task<std::optional<QString>> {
        return PosCloseService::postClose(session, std::move(envelope));
    };
    const QString ticket = fields.ticket;
    // session and ticket are passed as copies because confirm needs them afterwards.
    const QString reply = co_await PosCloseAttemptStore::send(std::move(accepted), std::move(body),
                                                              std::move(fingerprintSeed), session, std::move(comId),
                                                              ticket, std::move(sender));
    // send returns only the reply, so the request id is read back from the reply's ComId or
    // CommandId field.
    const QString sentComId = PosFiscalParser::first(PosFiscalParser::parseFields(reply),
                                                     {QStringLiteral("ComId"), QStringLiteral("CommandId")})
                                  .value_or(QString());
    // If this throws, confirm is not reached and the record stays, so only this same request may
    // be sent for the ticket again.
    PosPartialCloseAck ack = parseAck(reply, sentComId);
    // The record is removed only after the reply has named both the issued and the remaining
    // ticket.
    co_await PosCloseAttemptStore::confirm(session, ticket);
    co_return ack;
}

QString PosPartialCloseContract::fingerprint(const GlobalData &session, const PosCloseFields &fields,
                                             const QString &position, const QList<PosPartialCloseLine> &lines,
                                             const QList<PosInvoicePaymentPart> &payments, const QString &seed)
{
    GlobalData anonymous = session;
    anonymous.sessao.clear();
    // buildSoapEnvelope validates as well, so a fingerprint of bad lines or fields throws the same
    // PosError as a send.
    return PosCloseAttemptStore::fingerprint(buildSoapEnvelope(anonymous, QString(), fields, position, lines, payments),
                                             seed);
}

PosPartialCloseAck PosPartialCloseContract::parseAck(const QString &reply, const QString &comId)
{
    // A blank reply is refused before parsing; a parser error becomes the operator's
    // invalid-answer message.
    if (reply.trimmed().isEmpty()) {
        throw PosError(uiText("partialCloseNoAnswer"));
    }
    PosFieldMap fields;
    try {
        fields = PosFiscalParser::parseFields(reply);
    } catch (const PosError &) {
        throw PosError(uiText("partialCloseInvalidAnswer"));
    }
    const auto first = [&fields](QStringList names) {
        return PosFiscalParser::first(fields, names).value_or(QString());
    };
    // Upper-cased, so "ok" passes; any other non-empty status is reported with its text.
    const QString status = first({QStringLiteral("Status")}).toUpper();
    if (status.isEmpty()) {
        throw PosError(uiText("partialCloseNoStatus"));
    }
    if (status != QLatin1String("OK")) {
        throw PosError(uiText("partialCloseStatus", {{QStringLiteral("status"), status}}));
    }
    // An exact match with the expected id is required; each value below is looked up under the
    // listed alternative names.
    if (first({QStringLiteral("ComId"), QStringLiteral("CommandId")}) != comId) {
        throw PosError(uiText("partialCloseComIdMismatch"));
    }
    PosPartialCloseAck ack;
    ack.issuedTicket = first({QStringLiteral("Talao_Emitido"), QStringLiteral("TalaoEmitido"), QStringLiteral("Novo_Talao"),
                              QStringLiteral("NovoTalao")});
    if (ack.issuedTicket.isEmpty()) {
        throw PosError(uiText("partialCloseNoIssuedTicket"));
    }
    ack.remainingTicket = first({QStringLiteral("Talao_Restante"), QStringLiteral("TalaoRestante")});
    if (ack.remainingTicket.isEmpty()) {
        throw PosError(uiText("partialCloseNoRemainingTicket"));
    }
    // The whole reply is kept with the ack for the caller.
    ack.reply = reply;
    return ack;
}

} // namespace pos
