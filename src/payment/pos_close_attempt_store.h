#pragma once

#include "config/global_data.h"
#include "soap/pos_error.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace pos {

// A close whose outcome is unknown: the server may have issued the document. Only the identical
// request, with the same request id, may be sent for that ticket.
class PosCloseUncertainException : public PosError
{
public:
    // requestSent: this attempt sent the close and no answer came (the server may or may not have
    // applied it), as against a close refused before anything was sent.
    explicit PosCloseUncertainException(bool requestSent = false);

    static QString text();
    bool requestSent() const { return m_requestSent; }

private:
    bool m_requestSent;
};

// Keeps a close from being sent twice in two different forms. Before a close leaves the terminal,
// a record of it (a digest of the request and the request id chosen for it) is written to the
// pending-close file (PosCloseRecordFile) under a key of server, company and ticket; it stays there
// until the close is confirmed, across restarts and sign-ins. A later attempt for the same ticket must
// be the same request: it then goes out again with the same request id, so the back office answers
// it once. A different request is refused while the record exists.
class PosCloseAttemptStore
{
public:
    static constexpr auto keyPrefix = "pos.close.pending.";

    // Whether a reply may be kept as the answer of the request with that id.
    using Acceptance = std::function<bool(const QString &reply, const QString &comId)>;
    // The request text for a request id and session token (both empty for the fingerprint).
    using BodyBuilder = std::function<QString(const QString &comId, const QString &sessionToken)>;
    using ComIdMaker = std::function<QString()>;
    // Posts a request text; nothing when no answer came.
    using Sender = std::function<QCoro::Task<std::optional<QString>>(QString body)>;

    // "pos.close.pending." + hex SHA-256 of server address | company | ticket.
    static QString key(const GlobalData &session, const QString &ticket);
    // The session's address override, else the active saved server's address, else the session's
    // server path.
    static QString serverAddress(const GlobalData &session);
    // Hex SHA-256 of the request built without request id and session token, "|" and the seed: it
    // names what the close is, not who sent it, so the same close stays the same after a new sign-in.
    static QString fingerprint(const QString &bodyWithoutComIdAndSession, const QString &seed);

    // Throws PosCloseUncertainException when a record of another request is kept for the ticket.
    // With expiredAfter, a record of another request older than that (or kept by an earlier version,
    // which wrote no time) is dropped instead: the caller knows the ticket is open on the server now,
    // so a close sent that long ago was not applied and no longer can be.
    static QCoro::Task<void> requireSameOrNone(GlobalData session, QString ticket, QString fingerprint,
                                               std::optional<std::chrono::seconds> expiredAfter = std::nullopt);

    // Sends the request of a ticket's close and returns the reply:
    // - the same ticket already being sent in this program, a kept record of another request, or no
    //   answer at all: PosCloseUncertainException (the record stays);
    // - the first attempt stores a record with a new request id before anything is sent; a repeated
    //   attempt reuses the kept id, or returns the kept reply without sending;
    // - an accepted reply is kept in the record.
    // Throws PosError when the record cannot be written (then nothing is sent).
    static QCoro::Task<QString> send(Acceptance accepted, BodyBuilder body, QString fingerprintSeed, GlobalData session,
                                     ComIdMaker newComId, QString ticket, Sender sender);

    // Forgets the ticket's record: its close is settled.
    static QCoro::Task<void> confirm(GlobalData session, QString ticket);
};

} // namespace pos
