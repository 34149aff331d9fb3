#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace pos {

enum class EntityTaxIdStatus { empty, invalid, unchecked, checked, notRegistered, unavailable };

struct EntityTaxIdResult
{
    EntityTaxIdStatus status = EntityTaxIdStatus::empty;
    QString name;
    QString address;
    QString extra1; // kept for callers that read four text fields; always empty here
    QString extra2;

    bool operator==(const EntityTaxIdResult &) const = default;
};

// Tax numbers: canonical form per country, offline form and check-digit rules, and the European
// VIES checkVat service for intra-community numbers. validate() never fails: whatever goes wrong
// online is `unavailable`, so callers can offer a retry and never mistake it for "not registered".
class EntityTaxIdService : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kViesTimeout{std::chrono::seconds(10)};
    static constexpr auto kViesEndpointKey = "pos.vies.endpoint";
    static constexpr auto kViesNamespaceKey = "pos.vies.namespace";

    explicit EntityTaxIdService(QObject *parent = nullptr);
    ~EntityTaxIdService() override;

    static QString countryCode(const QString &country);
    static QString normalize(const QString &country, const QString &number);
    // true / false, or nothing when the country has no local rule.
    static std::optional<bool> locallyValid(const QString &country, const QString &number);
    static bool isViesCountry(const QString &code);

    // Settings of the build, overridable in the preferences (tests point them at a local server).
    static QUrl viesEndpoint();
    static QString viesNamespace();

    QCoro::Task<EntityTaxIdResult> validate(QString country, QString number);

    // Checks running now (one per code and number).
    int pendingChecks() const { return m_pending.size(); }

private:
    struct Pending;
    QCoro::Task<EntityTaxIdResult> request(QString code, QString number);

    QHash<QString, std::shared_ptr<Pending>> m_pending;
};

} // namespace pos
