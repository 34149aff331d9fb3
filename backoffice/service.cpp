/*
 * Turns one SOAP request body into a `ServiceAnswer`. `handle` parses the body and applies the
 * fault rules queued for the action. It then either logs a user in (the `Access` operation) or
 * looks up a `Mob`/`SX` action in the case-insensitive table the constructor fills. `runAction`
 * resolves the session, settles the effective company, checks the user's rights, and runs the
 * handler inside one transaction. For mutating requests that carry a ComId, that same transaction
 * replays an earlier answer or stores the new one. Database errors become a generic internal
 * fault, and `ActionError` refusals become faults with their own code. Fault flags can afterwards
 * re-wrap, cut or mark the answer for the transport.
 */
#include "service.h"

#include "password_hash.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace backoffice {

namespace {

// A lost session and the `Expired` fault rule both answer with this Status, so the client cannot
// tell a simulated expiry from a real one.
const QString kExpiredCode = QStringLiteral("POS_SESSION_EXPIRED");

QByteArray expiredFault(const QString &comId)
{
    return faultEnvelope(kExpiredCode, QStringLiteral("Sessão expirada. Volte a entrar."), comId);
}

// SHA-256 of the request's canonical text, as lower-case hex. `runAction` compares it with the
// hash stored for a ComId to tell a genuine retry from a different request that reuses the ComId.
QString requestHash(const SoapRequest &request)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(request.canonical.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// Accepts one to six digits after trimming, so " 005 " gives 5, while "", "-1", "1.5" and
// "1234567" give nullopt. Six digits cannot overflow an int.
std::optional<int> parsePosition(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,6}$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed.toInt();
}

// Local wall-clock text used for the audit and request_log `created_at` columns; `last_login_at`
// is instead written as UTC ISO with milliseconds.
QString localTimestamp(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Service::Service(Database &db, FiscalSigner &signer, const ServerOptions &options)
    : m_db(db)
    , m_signer(signer)
    , m_options(options)
    , m_sessions(db, options.sessionIdleSeconds)
{
    // The configured fault rules go into the plan once here; `handle` asks it for the rules of
    // each action key.
    for (const FaultRule &rule : options.faults)
        m_faults.add(rule);
    m_publicUrl =
        options.publicUrl.isEmpty() ? QStringLiteral("https://localhost:%1/").arg(options.port) : options.publicUrl;
    if (!m_publicUrl.endsWith(QLatin1Char('/')))
        m_publicUrl += QLatin1Char('/');

    // Keys are lower-cased, so "Pos.Vat" and "POS.VAT" find the same entry. `QHash::insert`
    // replaces an existing key, so a later registration under the same name wins. `mutating`
    // decides whether `runAction` logs and replays by ComId.
    const auto add = [this](const char *name, QString (Service::*method)(ActionContext &), Access access,
                            bool mutating) {
        m_actions.insert(QString::fromLatin1(name).toLower(), ActionEntry{std::mem_fn(method), access, mutating});
    };
    // `access` is checked by `checkAccess` before the handler runs.
    add("POS.Config", &Service::posConfig, Access::Sale, false);
    add("POS.Tables", &Service::posTables, Access::Sale, false);
    add("POS.Get", &Service::posGet, Access::Sale, false);
    add("POS.Lines", &Service::posLines, Access::Sale, false);
    add("POS.Insert", &Service::posInsert, Access::Sale, true);
    add("POS.Entry", &Service::posEntry, Access::Sale, true);
    add("POS.XML", &Service::posXml, Access::Sale, false);
    add("POS.Catalog", &Service::posCatalog, Access::Sale, false);
    add("POS.ReadProduct", &Service::posReadProduct, Access::Read, false);
    add("POS.Payment.Clear", &Service::paymentClear, Access::Sale, true);
    add("POS.Payment.Add", &Service::paymentAdd, Access::Sale, true);
    add("Pos.Vat", &Service::posVat, Access::Sale, true);
    add("POS.Close", &Service::posClose, Access::Sale, true);
    add("Pos.IVA", &Service::posIva, Access::Sale, false);
    add("POS.Discount", &Service::posDiscount, Access::Sale, true);
    add("POS.PartialClose", &Service::posPartialClose, Access::Sale, true);
    add("POS.JoinTables", &Service::posJoinTables, Access::Sale, true);
    add("POS.Copy", &Service::posCopy, Access::Sale, true);
    add("Pos.Report", &Service::posReport, Access::Sale, false);
    add("ReadDocumentEmailPayload", &Service::readDocumentEmailPayload, Access::Sale, false);
    add("POS.Email.Candidates", &Service::emailCandidates, Access::Sale, false);
    add("Lookup.DocumentType", &Service::lookupDocumentType, Access::Read, false);
    add("Lookup.DocumentSeries", &Service::lookupDocumentSeries, Access::Read, false);
    add("Lookup.Warehouse", &Service::lookupWarehouse, Access::Read, false);
    add("Lookup.Seller", &Service::lookupSeller, Access::Read, false);
    add("ReadEntity", &Service::readEntity, Access::Read, false);
    add("ReadSupplier", &Service::readSupplier, Access::Read, false);
    add("Entity.Query", &Service::entityQuery, Access::Read, false);
    add("Entity.Read", &Service::entityRead, Access::Read, false);
    add("Entity.Create", &Service::entityCreate, Access::Read, true);
    add("Entity.Update", &Service::entityUpdate, Access::Read, true);
    add("Lookup.Country", &Service::lookupCountry, Access::Read, false);
    add("Lookup.Activity", &Service::lookupActivity, Access::Read, false);
    add("Lookup.State", &Service::lookupState, Access::Read, false);
    add("Lookup.City", &Service::lookupCity, Access::Read, false);
    add("Lookup.Vat", &Service::lookupVat, Access::Read, false);
    add("Lookup.EntityType", &Service::lookupEntityType, Access::Read, false);
    add("Lookup.PaymentTerm", &Service::lookupPaymentTerm, Access::Read, false);
    add("Lookup.ContactType", &Service::lookupContactType, Access::Read, false);
    add("Lookup.PriceType", &Service::lookupPriceType, Access::Read, false);
    add("Lookup.Brand", &Service::lookupBrand, Access::Read, false);
    add("Lookup.Model", &Service::lookupModel, Access::Read, false);
    add("Lookup.Variable", &Service::lookupVariable, Access::Read, false);
    // The entity editor's tabs; Ver_Maps arrives as Entity.Address.Query, Ver_Marca_Modelo and
    // Ver_Precos under their own names.
    add("Entity.Contact.Query", &Service::contactQuery, Access::Read, false);
    add("Entity.Address.Query", &Service::addressQuery, Access::Read, false);
    add("Entity.File.Query", &Service::fileQuery, Access::Read, false);
    add("Ver_Marca_Modelo", &Service::brandModelQuery, Access::Read, false);
    add("Ver_Precos", &Service::priceQuery, Access::Read, false);
    // The map records under the client's own name; Entity.Address.Query stays the addresses tab's.
    add("Ver_Maps", &Service::mapQuery, Access::Read, false);
    // Registers the entity-tab actions into the same table, after the names above.
    addEntityTabActions();
    // The stock terminal. Closing its open documents is not asked for: that is done in the web back office.
    add("SaveStock", &Service::saveStock, Access::Stock, true);
    // The salesperson screen: its lookups under their Mob names, the customer card, addresses and the order.
    add("ReadCountry", &Service::lookupCountry, Access::Read, false);
    add("ReadActivity", &Service::lookupActivity, Access::Read, false);
    add("ReadState", &Service::lookupState, Access::Read, false);
    add("ReadCity", &Service::readCity, Access::Read, false);
    add("ReadAddress", &Service::readAddress, Access::Read, false);
    add("SaveEntity", &Service::saveEntity, Access::Seller, true);
    add("SaveRequest", &Service::saveRequest, Access::Seller, true);
    add("CloseRequest", &Service::closeRequest, Access::Seller, true);
}

// Parse failures get HTTP 500 with the parser's code and no ComId. Action faults and database
// faults also use 500, while successful answers use 200.
ServiceAnswer Service::handle(const QByteArray &body)
{
    SoapParseError parseError;
    const std::optional<SoapRequest> parsed = parseSoapRequest(body, &parseError);
    if (!parsed)
        return {500, faultEnvelope(parseError.code, parseError.text, {})};
    const SoapRequest &request = *parsed;

    // The login is recognised by the SOAP operation, not by an action. Its fault rules are looked
    // up under the key "Access".
    const bool isAccess = request.operation == QLatin1String("Access");
    const QString actionKey = isAccess ? QStringLiteral("Access") : request.action;
    ServiceAnswer injected;
    bool dropAfter = false, malformed = false, escaped = false, truncated = false;
    // Latency values add up: rules of 200 and 300 give a 500 ms delay. An `Http500` or `Expired`
    // rule returns at once, before any action or database work, carrying only the latency of rules
    // met before it.
    for (const FaultRule &rule : m_faults.take(actionKey)) {
        switch (rule.kind) {
        case FaultKind::Latency:
            injected.delayMs += rule.parameter;
            break;
        case FaultKind::Drop:
            dropAfter = true;
            break;
        case FaultKind::Http500:
            return {500,
                    faultEnvelope(QStringLiteral("falha_injetada"), QStringLiteral("Falha simulada do servidor."),
                                  request.comId),
                    injected.delayMs};
        case FaultKind::Expired:
            return {500, expiredFault(request.comId), injected.delayMs};
        case FaultKind::Malformed:
            malformed = true;
            break;
        case FaultKind::Truncated:
            truncated = true;
            break;
        case FaultKind::Escaped:
            escaped = true;
            break;
        // This rule changes nothing at this level.
        case FaultKind::WithholdFiscal:
            break;
        }
    }

    ServiceAnswer answer;
    // Only `DatabaseError` is caught here; `ActionError` refusals are turned into faults inside
    // `runAction`.
    try {
        if (isAccess) {
            answer = {200, answerEnvelope(QStringLiteral("Access"), request.namespaceUri, accessAnswer(request))};
        } else if (request.operation != QLatin1String("Mob") && request.operation != QLatin1String("SX")) {
            answer = {500, faultEnvelope(QStringLiteral("operacao_desconhecida"),
                                         QStringLiteral("Operação SOAP desconhecida."), request.comId)};
        } else {
            const auto entry = m_actions.constFind(request.action.toLower());
            if (entry == m_actions.constEnd())
                answer = {500, faultEnvelope(QStringLiteral("acao_desconhecida"),
                                             QStringLiteral("Ação desconhecida: %1").arg(request.action.left(80)),
                                             request.comId)};
            else
                answer = runAction(request, *entry, request.action.toLower());
        }
    } catch (const DatabaseError &e) {
        // The action key in the warning is cut to 60 characters.
        qWarning("backoffice: %s failed: %s", qPrintable(actionKey.left(60)), e.what());
        answer = {500, faultEnvelope(QStringLiteral("erro_interno"), QStringLiteral("Erro interno da base de dados."),
                                     request.comId)};
    }

    // The injected delay applies to fault answers as well as successes.
    answer.delayMs = injected.delayMs;
    // Only successful answers are re-wrapped. For operation "Mob" the tags are "<MobResult>" and
    // "</MobResult>", the closing one built by inserting '/' after '<'.
    if (answer.status == 200 && escaped) {
        // Re-wrap the result as escaped text: cut the real XML out of the standard answer.
        const QString text = QString::fromUtf8(answer.body);
        const QString open = actionKey == QLatin1String("Access") ? QStringLiteral("<AccessResult>")
                                                                  : QStringLiteral("<%1Result>").arg(request.operation);
        const QString close = QString(open).insert(1, QLatin1Char('/'));
        // When the opening tag is absent, `indexOf` gives -1 and `from` becomes `open.size() - 1`.
        // That fails the check below, so the body stays as it was.
        const qsizetype from = text.indexOf(open) + open.size();
        const qsizetype to = text.lastIndexOf(close);
        if (from >= open.size() && to >= from)
            answer.body = escapedAnswerEnvelope(isAccess ? QStringLiteral("Access") : request.operation,
                                                request.namespaceUri, text.mid(from, to - from));
    }
    // Applied after any escaping and to fault answers too. It keeps the first half of the bytes
    // and appends unclosed tags; the byte cut may split a UTF-8 sequence.
    if (malformed)
        answer.body = answer.body.left(answer.body.size() / 2) + "<Table><Mesa>";
    answer.drop = dropAfter;
    answer.truncate = truncated;
    return answer;
}

// Returns the inner XML of the Access answer. An unknown user, a locked user, an inactive user, a
// wrong password and a user without companies all get the same refusal shape, with empty `Sessao`
// and `UserID`.
QString Service::accessAnswer(const SoapRequest &request)
{
    const QString username = request.value(QStringLiteral("Username")).trimmed();
    const QString password = request.value(QStringLiteral("Password"));
    const auto refused = [] {
        return element(QStringLiteral("Sessao"), {}) + element(QStringLiteral("UserID"), {}) +
               element(QStringLiteral("Status"), QStringLiteral("LOGIN_INVALIDO"));
    };
    // Length limits are checked before any query runs.
    if (username.isEmpty() || username.size() > 80 || password.size() > 200)
        return refused();

    QSqlQuery user = m_db.exec(
        QStringLiteral("SELECT id, password_hash, display_name, level, pos_flag, seller_flag, stock_flag, "
                       "language_code, language_name, country, tela, tela1, default_company, locked_until, active "
                       "FROM app_user WHERE username = ?"),
        {username});
    if (!user.next())
        return refused();
    const qint64 userId = user.value(0).toLongLong();
    const QDateTime now = QDateTime::currentDateTime();
    // An empty or unparsable `locked_until` yields an invalid time and counts as not locked.
    const QDateTime lockedUntil = QDateTime::fromString(user.value(13).toString(), Qt::ISODate);
    if (lockedUntil.isValid() && lockedUntil > now)
        return refused();
    // An inactive user is counted as a failed login just like a wrong password.
    if (user.value(14).toInt() != 1 || !verifyPassword(password, user.value(1).toString())) {
        // Five wrong passwords in a row lock the user for 30 seconds.
        const int failures = m_db.scalar(QStringLiteral("UPDATE app_user SET failed_logins = failed_logins + 1 "
                                                        "WHERE id = ? RETURNING failed_logins"),
                                         {userId})
                                 .toInt();
        // Reaching five failures locks the user and resets the counter. A fifth failure at
        // 10:00:00 refuses every login until 10:00:30, after which five new failures are needed.
        if (failures >= 5)
            m_db.exec(QStringLiteral("UPDATE app_user SET failed_logins = 0, locked_until = ? WHERE id = ?"),
                      {now.addSecs(30).toString(Qt::ISODate), userId});
        return refused();
    }

    // Companies of the user; the default one first.
    QString defaultCompany = user.value(12).toString();
    QList<Row> companies;
    // `(c.code = ?) DESC` puts the default company first, and the rest follow by code. If the
    // default is not linked to the user, the lowest code becomes the session company.
    QSqlQuery list = m_db.exec(QStringLiteral("SELECT c.code, c.name, c.header_html, c.country FROM user_company uc "
                                              "JOIN company c ON c.code = uc.company_code WHERE uc.user_id = ? "
                                              "ORDER BY (c.code = ?) DESC, c.code"),
                               {userId, defaultCompany});
    QString sessionCompany, companyName, header, country;
    // Only the first row fills the session company's name, header and country; every row goes into
    // the `Empresas` list.
    while (list.next()) {
        if (sessionCompany.isEmpty()) {
            sessionCompany = list.value(0).toString();
            companyName = list.value(1).toString();
            header = list.value(2).toString();
            country = list.value(3).toString();
        }
        companies.append({{QStringLiteral("Empresa"), list.value(0).toString()},
                          {QStringLiteral("Descricao"), list.value(1).toString()},
                          {QStringLiteral("Cabecalho"), list.value(2).toString()}});
    }
    // Without any linked company the login is refused, and neither the failure counter nor the
    // last login is touched.
    if (sessionCompany.isEmpty())
        return refused();

    // A successful login clears both the failure counter and any lock.
    m_db.exec(
        QStringLiteral("UPDATE app_user SET failed_logins = 0, locked_until = NULL, last_login_at = ? WHERE id = ?"),
        {now.toUTC().toString(Qt::ISODateWithMs), userId});
    // The session is bound to the first company; `runAction` may still switch company per request.
    const QString token = m_sessions.create(userId, sessionCompany, request.value(QStringLiteral("IP")),
                                            request.value(QStringLiteral("Programa")));
    // The client program name is cut to 32 characters for the audit subject.
    m_db.exec(
        QStringLiteral("INSERT INTO audit (company_code, user_id, what, subject, created_at) VALUES (?, ?, ?, ?, ?)"),
        {sessionCompany, userId, QStringLiteral("login"), request.value(QStringLiteral("Programa")).left(32),
         localTimestamp(now)});

    QString out;
    out += element(QStringLiteral("Sessao"), token);
    out += element(QStringLiteral("UserID"), QString::number(userId));
    out += element(QStringLiteral("Utilizador"), username);
    out += element(QStringLiteral("Nivel"), QString::number(user.value(3).toInt()));
    out += element(QStringLiteral("Empresa"), sessionCompany);
    out += element(QStringLiteral("Descricao"), companyName);
    out += element(QStringLiteral("Cabecalho"), header);
    out += element(QStringLiteral("Pais"), user.value(9).toString());
    out += element(QStringLiteral("Codigo_Lingua"), user.value(7).toString());
    out += element(QStringLiteral("Lingua"), user.value(8).toString());
    out += element(QStringLiteral("Caminho"), m_publicUrl);
    out += element(QStringLiteral("Tela"), user.value(10).toString());
    out += element(QStringLiteral("Tela1"), user.value(11).toString());
    // Any non-zero flag is sent as "1".
    out += element(QStringLiteral("POS"), user.value(4).toInt() ? QStringLiteral("1") : QStringLiteral("0"));
    out += element(QStringLiteral("Vendedor"), user.value(5).toInt() ? QStringLiteral("1") : QStringLiteral("0"));
    out += element(QStringLiteral("Stock"), user.value(6).toInt() ? QStringLiteral("1") : QStringLiteral("0"));
    // The company list keeps the query's order, so the session company comes first.
    out += QStringLiteral("<Empresas>") + dataSet(companies) + QStringLiteral("</Empresas>");
    return out;
}

// A lower level means more rights. A level 2 user without flags may only read, and a level 3 user
// with only the seller flag may read and take orders but not sell. `Any` is always allowed.
void Service::checkAccess(const SessionUser &user, Access access) const
{
    // Mirrors the terminal rules: selling needs level 0/1 or the POS flag; reading catalogue and
    // customers is also open to salespeople and stock users; level 3 without flags gets nothing.
    const bool sale = user.level <= 1 || user.posFlag;
    const bool read = sale || user.sellerFlag || user.stockFlag || user.level <= 2;
    // Stock bookings and salesperson orders: managers (level 0/1) and the users flagged for them.
    const bool stock = user.level <= 1 || user.stockFlag;
    const bool seller = user.level <= 1 || user.sellerFlag;
    bool allowed = true;
    switch (access) {
    case Access::Sale:
        allowed = sale;
        break;
    case Access::Read:
        allowed = read;
        break;
    case Access::Stock:
        allowed = stock;
        break;
    case Access::Seller:
        allowed = seller;
        break;
    case Access::Any:
        break;
    }
    if (!allowed)
        throw ActionError{QStringLiteral("acesso_negado"), QStringLiteral("O utilizador não tem acesso a esta ação.")};
}

ServiceAnswer Service::runAction(const SoapRequest &request, const ActionEntry &entry, const QString &actionKey)
{
    // The session is resolved before the company, the access check or the transaction, so an
    // unknown or expired session only gets the expired fault.
    const std::optional<SessionUser> user = m_sessions.resolve(request.session);
    if (!user)
        return {500, expiredFault(request.comId)};
    const QString operation = request.operation;
    // The effective company starts as the session's company.
    ActionContext ctx{request, *user, user->companyCode, QDateTime::currentDateTime()};

    try {
        // An explicit company must be one of the user's companies.
        const QString empresa = request.value(QStringLiteral("Empresa")).trimmed();
        // Naming the session's own company needs no query. Another company is checked against the
        // user's links and applies to this request only; the session keeps its company.
        if (!empresa.isEmpty() && empresa != ctx.company) {
            const QVariant allowed =
                m_db.scalar(QStringLiteral("SELECT 1 FROM user_company WHERE user_id = ? AND company_code = ?"),
                            {user->userId, empresa});
            if (!allowed.isValid())
                throw ActionError{QStringLiteral("empresa_invalida"),
                                  QStringLiteral("A empresa indicada não pertence ao utilizador.")};
            ctx.company = empresa;
        }
        checkAccess(ctx.user, entry.access);

        // Replay needs both a mutating action and a non-empty ComId. The log is keyed by company
        // and ComId, so the same ComId in another company is a separate request.
        const bool logged = entry.mutating && !request.comId.isEmpty();
        const QString hash = logged ? requestHash(request) : QString();
        // The replay lookup, the handler and the log insert share this transaction. `commit` is
        // only reached after all of them succeed; a thrown error leaves before it.
        Transaction transaction(m_db);
        if (logged) {
            QSqlQuery previous = m_db.exec(
                QStringLiteral(
                    "SELECT request_hash, http_status, response FROM request_log WHERE company_code = ? AND comid = ?"),
                {ctx.company, request.comId});
            if (previous.next()) {
                // The same ComId with a different canonical request is refused. With a matching
                // hash the stored status and body are returned, and the handler does not run
                // again.
                if (previous.value(0).toString() != hash)
                    throw ActionError{QStringLiteral("comid_reutilizado"),
                                      QStringLiteral("O ComId já foi usado noutro pedido.")};
                return {previous.value(1).toInt(), previous.value(2).toByteArray()};
            }
        }
        // The handler returns the inner XML of the answer and may throw `ActionError` to refuse.
        const QString inner = entry.handler(this, ctx);
        const QByteArray body = answerEnvelope(operation, request.namespaceUri, inner);
        // Only successful answers are logged, so the stored status is always 200. A refused
        // request can be retried with the same ComId and will run again.
        if (logged)
            m_db.exec(
                QStringLiteral("INSERT INTO request_log (company_code, comid, action, version, request_hash, user_id, "
                               "http_status, response, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {ctx.company, request.comId, actionKey, request.version, hash, user->userId, 200, body,
                 localTimestamp(ctx.now)});
        transaction.commit();
        return {200, body};
    } catch (const ActionError &error) {
        return {500, faultEnvelope(error.code, error.text, request.comId)};
    }
}

// The usual success payload echoes the request's ComId; `Talao` is added only when a ticket text
// is given.
QString Service::statusOk(const ActionContext &ctx, const QString &talao) const
{
    QString out =
        element(QStringLiteral("Status"), QStringLiteral("OK")) + element(QStringLiteral("ComId"), ctx.request.comId);
    if (!talao.isEmpty())
        out += element(QStringLiteral("Talao"), talao);
    return out;
}

} // namespace backoffice
