#pragma once

#include <QString>

namespace backoffice {

// Salted PBKDF2-HMAC-SHA256. Stored form: "pbkdf2-sha256$ITERATIONS$SALT_B64$HASH_B64".
QString hashPassword(const QString &password, int iterations);
bool verifyPassword(const QString &password, const QString &stored);

constexpr int kDefaultPasswordIterations = 60000;

} // namespace backoffice
