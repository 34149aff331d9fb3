#pragma once

#include <QString>
#include <optional>

namespace pos {

// The certified-software line of a Portuguese fiscal document: the four hash characters of the document's
// signature, then "-Processado por programa certificado n.º ", the certificate number and "/AT". Both parts
// belong to the document (the fiscal QR code's fields Q and R); the terminal never makes them up.
struct PosCertification
{
    QString hashCharacters;    // "YhGV"
    QString certificateNumber; // "4710"

    bool isComplete() const { return !hashCharacters.isEmpty() && !certificateNumber.isEmpty(); }
    // "YhGV-Processado por programa certificado n.º 4710/AT"; empty unless complete.
    QString line() const;

    // Fields Q and R of a fiscal QR payload ("A:…*Q:YhGV*R:4710"); empty parts where the payload has none.
    static PosCertification fromQrCode(const QString &payload);
    // The hash characters of a signature: characters 1, 11, 21 and 31 of a whole signature, or the text
    // itself when it already is four characters; empty otherwise.
    static QString hashCharactersOf(const QString &signature);
    // What a certification line holds: hash characters before "-Processado", the number between "n.º" and
    // "/AT"; empty parts for what it lacks.
    static PosCertification fromText(const QString &text);

    // The document's own certification: the hash characters and number of its QR payload (the hash
    // characters of its signature when the payload has none). A line sent by the back office counts only
    // when it holds both parts and neither contradicts those; then it may supply what the payload lacks.
    static PosCertification resolve(const std::optional<QString> &qrCode, const std::optional<QString> &hash,
                                    const std::optional<QString> &serverText);

    bool operator==(const PosCertification &) const = default;
};

} // namespace pos
