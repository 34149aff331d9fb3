#pragma once

#include <QString>

namespace pos {

// Terminal-wide settings kept beside the configuration record (QSettings, organisation "Quenda",
// application "quenda"). Each has a default, so an untouched terminal works against the local back office.
struct PosSettings
{
    static constexpr auto kDefaultHostKey = "pos.backoffice.default_host";
    static constexpr auto kDemoHostKey = "pos.backoffice.demo_host";
    static constexpr auto kExtraCaFileKey = "pos.tls.extra_ca_file";

    static QString defaultBackofficeHost();
    static QString demoBackofficeHost();
    // Extra certificate authority file trusted for back-office TLS, besides the system's; empty when none.
    static QString extraCaFile();

    static QString value(const char *key, const QString &fallback = {});
    static void setValue(const char *key, const QString &value);
};

} // namespace pos
