/*
 * Builds the request ids that every back-office call carries, resolves the session's endpoint
 * override, and sends the generic Mob operation. An id joins a cleaned part of the session token,
 * the local wall-clock time to the microsecond, and a three-digit sequence from one atomic counter
 * shared by all threads. postMob draws a new id, fills a SoapEnvelope::Mob and hands the text to
 * SharedFunctions::soapPost together with the override from apiOverride.
 */
#include "soap/pos_service.h"

#include "soap/shared_functions.h"
#include "soap/soap_envelope.h"
#include "soap/soap_settings.h"
#include "soap/xml_escape.h"

#include <atomic>
#include <time.h>

namespace pos {

namespace {

// Holds the last sequence handed out, always in 0..999. It starts at 0, so the first id of the
// process carries 001.
std::atomic<int> comIdCounter{0};

int nextSequence()
{
    int current = comIdCounter.load();
    int next = 0;
    // When compare_exchange_weak fails it reloads current with the latest value, so the loop
    // recomputes next from it and two threads never receive the same number. Example: a counter of
    // 998 gives 999, the following call gives 0 and the one after gives 1.
    do {
        next = (current + 1) % 1000;
    } while (!comIdCounter.compare_exchange_weak(current, next));
    return next;
}

// Keeps only ASCII letters and digits, because it compares UTF-16 code units against the ASCII
// ranges, and then keeps the last 12 of them. Example: "ab-12_cd" becomes "ab12cd".
QString sessionPart(const QString &token)
{
    QString kept;
    for (QChar c : token) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')) {
            kept += c;
        }
    }
    if (kept.isEmpty()) {
        return QStringLiteral("0");
    }
    return kept.right(12);
}

QString padded(long long value, int width)
{
    // The width is a minimum: padded(7, 2) gives "07", and a value wider than width is written in
    // full, not cut.
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

QString PosService::comIdFor(const QString &sessionToken, const std::tm &t, int microseconds, int sequence)
{
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections. After the session part
    // come 4+2+2+2+2+2 date and time digits, 6 for microseconds and 3 for the sequence, 23 digits
    // in all.
    return sessionPart(sessionToken) + padded(t.tm_year + 1900, 4) + padded(t.tm_mon + 1, 2) + padded(t.tm_mday, 2) +
           padded(t.tm_hour, 2) + padded(t.tm_min, 2) + padded(t.tm_sec, 2) + padded(microseconds, 6) +
           padded(sequence, 3);
}

QString PosService::newComId(const QString &sessionToken)
{
    const int sequence = nextSequence();
    timespec now{};
    // tv_nsec is below one billion, so dividing it by 1000 gives 0..999999, which always fits the
    // 6 digits. localtime_r fills the caller's struct, so concurrent calls do not share a buffer.
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return comIdFor(sessionToken, local, static_cast<int>(now.tv_nsec / 1000), sequence);
}

QString PosService::newComId(const GlobalData &session)
{
    return newComId(session.sessao);
}

QString PosService::xml(const QString &text)
{
    return xmlEscape(text);
}

std::optional<QString> PosService::apiOverride(const GlobalData &session)
{
    if (!session.apiOverride) {
        return std::nullopt;
    }
    const QString trimmed = session.apiOverride->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QUrl> url = SharedFunctions::normalizeApiUri(trimmed);
    // A URL accepted by normalisation is sent in its percent-encoded form.
    return url ? url->toString(QUrl::FullyEncoded) : trimmed;
}

QCoro::Task<std::optional<QString>> PosService::postMob(GlobalData session, QString action,
                                                        std::optional<QString> version, QString query,
                                                        QList<XmlFragment> elements, std::chrono::milliseconds timeout)
{
    // The namespace is read once so that the SOAPAction and the envelope use the same value. The
    // parameters are taken by value, so the coroutine frame keeps them alive across the
    // suspension.
    const QString ns = SoapSettings::namespaceUri();
    SoapEnvelope::Mob request;
    request.session = session.sessao;
    request.comId = newComId(session);
    request.action = std::move(action);
    request.version = std::move(version);
    request.query = std::move(query);
    request.elements = std::move(elements);
    co_return co_await SharedFunctions::soapPost(ns + QStringLiteral("Mob"), SoapEnvelope::mob(request, ns),
                                                 apiOverride(session), true, timeout);
}

} // namespace pos
