#pragma once

#include <QString>

namespace backoffice {

class Database;
class Service;

// Loads a seed set into an empty database and draws the article pictures into DIR/images.
// The data (companies, users with their initial passwords, articles, series…) lives in the
// seed resource, not in code. Does nothing when the database already holds companies.
bool loadSeed(const QString &name, Database &db, Service &service, const QString &dataDir, QString *error);

} // namespace backoffice
