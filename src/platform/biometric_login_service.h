#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace pos {

// Biometric sign-in with the stored credentials. The desktop build has no biometric hardware: it
// reports no capability and never authenticates, so the sign-in screen never offers it.
class BiometricLoginService
{
public:
    virtual ~BiometricLoginService() = default;
    virtual bool canAuthenticate() const { return false; }
    virtual QCoro::Task<bool> authenticate(QString cancelLabel, QString subtitle, QString title)
    {
        Q_UNUSED(cancelLabel);
        Q_UNUSED(subtitle);
        Q_UNUSED(title);
        co_return false;
    }
};

// The client identification sent with the sign-in.
class ClientIdentityService
{
public:
    static QString clientIp() { return QStringLiteral("macos:pos"); }
};

} // namespace pos
