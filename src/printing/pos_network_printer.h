#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace pos {

// Writes a receipt to a network printer over a raw TCP connection (the printer's port 9100 unless the
// address names another). Each receipt opens its own connection and closes it.
class PosNetworkPrinter
{
public:
    static constexpr quint16 kDefaultPort = 9100;
    // Limit of each step: connecting, sending everything, closing.
    static constexpr std::chrono::milliseconds kStepLimit{8000};

    struct Endpoint
    {
        QString host;
        quint16 port = kDefaultPort;

        bool operator==(const Endpoint &) const = default;
    };

    // A host, optionally followed by ":" and a port from 1 to 65535; nothing else is an address.
    static std::optional<Endpoint> parseAddress(const QString &address);
    static QString invalidAddressMessage();

    // Throws PosError with the operator's message on any failure.
    static QCoro::Task<void> write(QString address, QByteArray bytes,
                                   std::chrono::milliseconds stepLimit = kStepLimit);
};

} // namespace pos
