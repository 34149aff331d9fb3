#include "database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

namespace backoffice {

namespace {

// Each entry moves the schema one version up. Never edit a released entry: add a new one.
const char *const kMigrations[] = {
    // 1: the whole business state.
    R"SQL(
CREATE TABLE company (
  code TEXT PRIMARY KEY, name TEXT NOT NULL, header_html TEXT NOT NULL, nif TEXT NOT NULL,
  address TEXT, postal_code TEXT, locality TEXT, phone TEXT, email TEXT,
  country TEXT NOT NULL DEFAULT 'PT', tax_region TEXT NOT NULL DEFAULT 'PT',
  ticket_doc_type TEXT NOT NULL, table_count INTEGER NOT NULL DEFAULT 10,
  default_warehouse TEXT NOT NULL DEFAULT '1', stock_check INTEGER NOT NULL DEFAULT 0);
CREATE TABLE app_user (
  id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE COLLATE NOCASE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL, level INTEGER NOT NULL, pos_flag INTEGER NOT NULL DEFAULT 0,
  seller_flag INTEGER NOT NULL DEFAULT 0, stock_flag INTEGER NOT NULL DEFAULT 0,
  language_code TEXT NOT NULL DEFAULT 'PT', language_name TEXT NOT NULL DEFAULT 'Português',
  country TEXT NOT NULL DEFAULT 'PT', tela TEXT NOT NULL DEFAULT '', tela1 TEXT NOT NULL DEFAULT '',
  default_company TEXT REFERENCES company(code), active INTEGER NOT NULL DEFAULT 1,
  failed_logins INTEGER NOT NULL DEFAULT 0, locked_until TEXT, last_login_at TEXT);
CREATE TABLE user_company (user_id INTEGER NOT NULL REFERENCES app_user(id),
  company_code TEXT NOT NULL REFERENCES company(code), PRIMARY KEY (user_id, company_code));
CREATE TABLE session (
  token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES app_user(id),
  company_code TEXT NOT NULL REFERENCES company(code), client_ip TEXT, programa TEXT,
  created_at TEXT NOT NULL, last_seen_at TEXT NOT NULL);
CREATE TABLE request_log (
  company_code TEXT NOT NULL, comid TEXT NOT NULL, action TEXT NOT NULL, version TEXT,
  request_hash TEXT NOT NULL, user_id INTEGER, http_status INTEGER NOT NULL, response BLOB NOT NULL,
  created_at TEXT NOT NULL, PRIMARY KEY (company_code, comid));
CREATE TABLE vat_code (
  company_code TEXT NOT NULL, code TEXT NOT NULL, description TEXT NOT NULL, rate_bp INTEGER NOT NULL,
  saft_class TEXT NOT NULL CHECK (saft_class IN ('RED','INT','NOR','ISE')), exemption_text TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (company_code, code));
CREATE TABLE family (company_code TEXT NOT NULL, code TEXT NOT NULL, description TEXT NOT NULL,
  position INTEGER NOT NULL, PRIMARY KEY (company_code, code));
CREATE TABLE article (
  company_code TEXT NOT NULL, reference TEXT NOT NULL CHECK (instr(reference, '_') = 0),
  description TEXT NOT NULL, family_code TEXT, position INTEGER NOT NULL DEFAULT 0,
  unit TEXT NOT NULL DEFAULT 'Un', price_cents INTEGER NOT NULL, vat_code TEXT NOT NULL,
  stock_control INTEGER NOT NULL DEFAULT 1, is_service INTEGER NOT NULL DEFAULT 0,
  open_price INTEGER NOT NULL DEFAULT 0, is_menu INTEGER NOT NULL DEFAULT 0, image_path TEXT NOT NULL DEFAULT '',
  image_absolute INTEGER NOT NULL DEFAULT 0,
  flavours TEXT NOT NULL DEFAULT '', active INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (company_code, reference));
CREATE TABLE article_price (company_code TEXT NOT NULL, reference TEXT NOT NULL, price_type TEXT NOT NULL,
  price_cents INTEGER NOT NULL, PRIMARY KEY (company_code, reference, price_type));
CREATE TABLE article_barcode (company_code TEXT NOT NULL, barcode TEXT NOT NULL, reference TEXT NOT NULL,
  PRIMARY KEY (company_code, barcode, reference));
CREATE TABLE menu_component (company_code TEXT NOT NULL, menu_reference TEXT NOT NULL,
  component_reference TEXT NOT NULL, sort INTEGER NOT NULL,
  PRIMARY KEY (company_code, menu_reference, component_reference));
CREATE TABLE dining_table (company_code TEXT NOT NULL, number INTEGER NOT NULL CHECK (number BETWEEN 1 AND 999999),
  description TEXT NOT NULL, zone TEXT NOT NULL DEFAULT '', PRIMARY KEY (company_code, number));
CREATE TABLE doc_type (
  company_code TEXT NOT NULL, code TEXT NOT NULL, description TEXT NOT NULL, reported_code TEXT NOT NULL,
  saft_type TEXT, fiscal INTEGER NOT NULL, requires_tax_id INTEGER NOT NULL, requires_customer INTEGER NOT NULL,
  payment_mode TEXT NOT NULL CHECK (payment_mode IN ('required','optional','none')),
  stock_sign INTEGER NOT NULL CHECK (stock_sign IN (-1,0,1)), is_credit INTEGER NOT NULL DEFAULT 0,
  copyable INTEGER NOT NULL DEFAULT 1, min_level INTEGER NOT NULL DEFAULT 3, active INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (company_code, code));
CREATE TABLE doc_series (
  company_code TEXT NOT NULL, doc_type TEXT NOT NULL, series TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',
  next_number INTEGER NOT NULL DEFAULT 1, validation_code TEXT, last_hash TEXT NOT NULL DEFAULT '',
  active INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (company_code, doc_type, series));
CREATE TABLE payment_type (company_code TEXT NOT NULL, code TEXT NOT NULL, description TEXT NOT NULL,
  is_cash INTEGER NOT NULL DEFAULT 0, active INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (company_code, code));
CREATE TABLE ticket (
  id INTEGER PRIMARY KEY, company_code TEXT NOT NULL REFERENCES company(code), doc_type TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('table','card')), table_no INTEGER NOT NULL CHECK (table_no BETWEEN 0 AND 999999),
  state TEXT NOT NULL DEFAULT 'A' CHECK (state IN ('A','F')), closed INTEGER NOT NULL DEFAULT 0,
  cancelled INTEGER NOT NULL DEFAULT 0, opened_at TEXT NOT NULL, opened_by INTEGER, closed_at TEXT,
  entity_code INTEGER, customer_nif TEXT NOT NULL DEFAULT '', customer_name TEXT NOT NULL DEFAULT '',
  customer_email TEXT NOT NULL DEFAULT '', reopened_from INTEGER, document_id INTEGER);
CREATE UNIQUE INDEX one_open_ticket ON ticket(company_code, table_no) WHERE state = 'A' AND cancelled = 0;
CREATE TABLE ticket_line (
  id INTEGER PRIMARY KEY, ticket_id INTEGER NOT NULL REFERENCES ticket(id), line_no INTEGER NOT NULL,
  doc_line_no INTEGER NOT NULL, parent_doc_line_no INTEGER, reference TEXT NOT NULL, description TEXT NOT NULL,
  flavours TEXT NOT NULL DEFAULT '', qty_milli INTEGER NOT NULL, unit_cents INTEGER NOT NULL,
  discount_mp INTEGER NOT NULL DEFAULT 0, extra_discount_cents INTEGER NOT NULL DEFAULT 0,
  vat_code TEXT NOT NULL, rate_bp INTEGER NOT NULL, saft_class TEXT NOT NULL, law TEXT NOT NULL DEFAULT '',
  stock_control INTEGER NOT NULL DEFAULT 0, gross_cents INTEGER NOT NULL, created_at TEXT NOT NULL,
  created_by INTEGER, UNIQUE (ticket_id, doc_line_no));
CREATE TABLE ticket_payment (ticket_id INTEGER NOT NULL REFERENCES ticket(id), seq INTEGER NOT NULL,
  payment_type TEXT NOT NULL, method_name TEXT NOT NULL DEFAULT '', amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
  PRIMARY KEY (ticket_id, seq));
CREATE TABLE temp_entry_line (
  company_code TEXT NOT NULL, user_id INTEGER NOT NULL, table_no INTEGER NOT NULL, doc_line_no INTEGER NOT NULL,
  line_no INTEGER NOT NULL, parent_doc_line_no INTEGER, reference TEXT NOT NULL, description TEXT NOT NULL,
  flavours TEXT NOT NULL DEFAULT '', qty_milli INTEGER NOT NULL, unit_cents INTEGER NOT NULL,
  discount_mp INTEGER NOT NULL DEFAULT 0, vat_code TEXT NOT NULL, rate_bp INTEGER NOT NULL, saft_class TEXT NOT NULL,
  law TEXT NOT NULL DEFAULT '', stock_control INTEGER NOT NULL DEFAULT 0, gross_cents INTEGER NOT NULL,
  extra_discount_cents INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, created_by INTEGER,
  PRIMARY KEY (company_code, user_id, table_no, doc_line_no));
CREATE TABLE document (
  id INTEGER PRIMARY KEY, company_code TEXT NOT NULL, doc_type TEXT NOT NULL, reported_type TEXT NOT NULL,
  saft_type TEXT, series TEXT NOT NULL, number INTEGER NOT NULL, unique_id TEXT NOT NULL,
  atcud TEXT NOT NULL DEFAULT '', hash TEXT NOT NULL DEFAULT '', hash4 TEXT NOT NULL DEFAULT '',
  qr_code TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'N', issued_at TEXT NOT NULL,
  user_id INTEGER, ticket_id INTEGER, table_no INTEGER, entity_code INTEGER, customer_nif TEXT NOT NULL,
  customer_name TEXT NOT NULL, customer_email TEXT NOT NULL DEFAULT '', customer_country TEXT NOT NULL DEFAULT 'PT',
  net_cents INTEGER NOT NULL, vat_cents INTEGER NOT NULL, discount_cents INTEGER NOT NULL DEFAULT 0,
  gross_cents INTEGER NOT NULL, paid_cents INTEGER NOT NULL DEFAULT 0, change_cents INTEGER NOT NULL DEFAULT 0,
  payment_type TEXT NOT NULL DEFAULT '', origin_unique_id TEXT NOT NULL DEFAULT '', origin_document_id INTEGER,
  reason TEXT NOT NULL DEFAULT '', comid TEXT NOT NULL, UNIQUE (company_code, reported_type, series, number));
CREATE TABLE document_line (document_id INTEGER NOT NULL REFERENCES document(id), doc_line_no INTEGER NOT NULL,
  line_no INTEGER NOT NULL, parent_doc_line_no INTEGER, reference TEXT NOT NULL, description TEXT NOT NULL,
  flavours TEXT NOT NULL DEFAULT '', qty_milli INTEGER NOT NULL, unit_cents INTEGER NOT NULL,
  discount_mp INTEGER NOT NULL DEFAULT 0, rate_bp INTEGER NOT NULL, law TEXT NOT NULL DEFAULT '',
  net_cents INTEGER NOT NULL, vat_cents INTEGER NOT NULL, gross_cents INTEGER NOT NULL,
  PRIMARY KEY (document_id, doc_line_no));
CREATE TABLE document_vat (document_id INTEGER NOT NULL REFERENCES document(id), rate_bp INTEGER NOT NULL,
  law TEXT NOT NULL, base_cents INTEGER NOT NULL, vat_cents INTEGER NOT NULL, PRIMARY KEY (document_id, rate_bp, law));
CREATE TABLE document_payment (document_id INTEGER NOT NULL REFERENCES document(id), seq INTEGER NOT NULL,
  payment_type TEXT NOT NULL, method_name TEXT NOT NULL DEFAULT '', amount_cents INTEGER NOT NULL,
  PRIMARY KEY (document_id, seq));
CREATE TABLE entity (
  company_code TEXT NOT NULL, code INTEGER NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('C','S')),
  name TEXT NOT NULL, alias TEXT NOT NULL DEFAULT '', nif TEXT NOT NULL DEFAULT '', country TEXT NOT NULL DEFAULT 'PT',
  address1 TEXT NOT NULL DEFAULT '', number TEXT NOT NULL DEFAULT '', locality TEXT NOT NULL DEFAULT '',
  postal_code TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', mobile TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '', price_type TEXT NOT NULL DEFAULT '', discount_bp INTEGER NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (company_code, code));
CREATE INDEX entity_nif ON entity(company_code, nif);
CREATE TABLE warehouse (company_code TEXT NOT NULL, code TEXT NOT NULL, description TEXT NOT NULL,
  PRIMARY KEY (company_code, code));
CREATE TABLE seller (company_code TEXT NOT NULL, code TEXT NOT NULL, name TEXT NOT NULL,
  PRIMARY KEY (company_code, code));
CREATE TABLE stock_level (company_code TEXT NOT NULL, warehouse TEXT NOT NULL, reference TEXT NOT NULL,
  qty_milli INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (company_code, warehouse, reference));
CREATE TABLE stock_movement (id INTEGER PRIMARY KEY, company_code TEXT NOT NULL, warehouse TEXT NOT NULL,
  reference TEXT NOT NULL, qty_delta_milli INTEGER NOT NULL, source TEXT NOT NULL, source_id INTEGER,
  user_id INTEGER, created_at TEXT NOT NULL);
CREATE TABLE audit (id INTEGER PRIMARY KEY, company_code TEXT, user_id INTEGER, what TEXT NOT NULL,
  subject TEXT, created_at TEXT NOT NULL);
)SQL",
    // 2: the entity record of the editor and the reference lists it picks from.
    R"SQL(
ALTER TABLE entity ADD COLUMN address2 TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN state TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN city TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN activity TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN color TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN notes TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN postal_description TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN fax TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN contact_name TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN entity_type TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN payment_term TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN seller TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN zone TEXT NOT NULL DEFAULT '';
CREATE TABLE country (code TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE activity (code TEXT PRIMARY KEY, description TEXT NOT NULL);
CREATE TABLE region_state (country TEXT NOT NULL REFERENCES country(code), code TEXT NOT NULL, name TEXT NOT NULL,
  PRIMARY KEY (country, code));
CREATE TABLE city (country TEXT NOT NULL, state TEXT NOT NULL, code TEXT NOT NULL, name TEXT NOT NULL,
  PRIMARY KEY (country, code), FOREIGN KEY (country, state) REFERENCES region_state(country, code));
)SQL",
    // 3: the entity editor's other lists (payment terms, price types, contact types, brands and
    // models, variables) and the records of its tabs (contacts, addresses, files, equipment by
    // brand and model, variable values).
    R"SQL(
CREATE TABLE payment_term (company_code TEXT NOT NULL, code TEXT NOT NULL, description TEXT NOT NULL,
  days INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (company_code, code));
CREATE TABLE price_type (company_code TEXT NOT NULL, code TEXT NOT NULL, description TEXT NOT NULL,
  PRIMARY KEY (company_code, code));
CREATE TABLE contact_type (company_code TEXT NOT NULL, code TEXT NOT NULL, description TEXT NOT NULL,
  PRIMARY KEY (company_code, code));
CREATE TABLE brand (company_code TEXT NOT NULL, code TEXT NOT NULL, description TEXT NOT NULL,
  PRIMARY KEY (company_code, code));
CREATE TABLE brand_model (company_code TEXT NOT NULL, brand TEXT NOT NULL, code TEXT NOT NULL,
  description TEXT NOT NULL, PRIMARY KEY (company_code, brand, code),
  FOREIGN KEY (company_code, brand) REFERENCES brand(company_code, code));
CREATE TABLE variable_def (company_code TEXT NOT NULL, code TEXT NOT NULL, description TEXT NOT NULL,
  PRIMARY KEY (company_code, code));
CREATE TABLE entity_contact (company_code TEXT NOT NULL, entity_code INTEGER NOT NULL, code INTEGER NOT NULL,
  name TEXT NOT NULL, contact_type TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '',
  system INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, PRIMARY KEY (company_code, entity_code, code),
  FOREIGN KEY (company_code, entity_code) REFERENCES entity(company_code, code));
CREATE TABLE entity_address (company_code TEXT NOT NULL, entity_code INTEGER NOT NULL, code INTEGER NOT NULL,
  address1 TEXT NOT NULL, number TEXT NOT NULL DEFAULT '', address2 TEXT NOT NULL DEFAULT '',
  locality TEXT NOT NULL DEFAULT '', country TEXT NOT NULL DEFAULT 'PT', state TEXT NOT NULL DEFAULT '',
  city TEXT NOT NULL DEFAULT '', postal_code TEXT NOT NULL DEFAULT '', postal_description TEXT NOT NULL DEFAULT '',
  seller TEXT NOT NULL DEFAULT '', correspondence INTEGER NOT NULL DEFAULT 0, longitude TEXT NOT NULL DEFAULT '',
  latitude TEXT NOT NULL DEFAULT '', system INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL,
  PRIMARY KEY (company_code, entity_code, code),
  FOREIGN KEY (company_code, entity_code) REFERENCES entity(company_code, code));
CREATE TABLE entity_file (company_code TEXT NOT NULL, entity_code INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,
  file_name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL,
  PRIMARY KEY (company_code, entity_code, name),
  FOREIGN KEY (company_code, entity_code) REFERENCES entity(company_code, code));
CREATE TABLE entity_brand_model (company_code TEXT NOT NULL, entity_code INTEGER NOT NULL, code INTEGER NOT NULL,
  brand TEXT NOT NULL, model TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL,
  PRIMARY KEY (company_code, entity_code, code),
  FOREIGN KEY (company_code, entity_code) REFERENCES entity(company_code, code));
CREATE TABLE entity_variable (company_code TEXT NOT NULL, entity_code INTEGER NOT NULL, variable TEXT NOT NULL,
  value TEXT NOT NULL, created_at TEXT NOT NULL, PRIMARY KEY (company_code, entity_code, variable),
  FOREIGN KEY (company_code, entity_code) REFERENCES entity(company_code, code));
)SQL",
    // 4: what an issued document keeps of its surroundings: the customer's address as it was at issue, and
    // the working document (a table view) the document was issued from.
    R"SQL(
ALTER TABLE document ADD COLUMN customer_address TEXT NOT NULL DEFAULT '';
ALTER TABLE document ADD COLUMN order_unique_id TEXT NOT NULL DEFAULT '';
ALTER TABLE document ADD COLUMN order_document_id INTEGER REFERENCES document(id);
)SQL",
    // 5: the company's SMTP account for e-mailing documents (the password is a secret: read by the e-mail
    // payload only, never logged).
    R"SQL(
CREATE TABLE smtp_account (company_code TEXT PRIMARY KEY REFERENCES company(code), host TEXT NOT NULL,
  port INTEGER NOT NULL DEFAULT 587 CHECK (port BETWEEN 1 AND 65535), username TEXT NOT NULL, password TEXT NOT NULL,
  from_email TEXT NOT NULL, security TEXT NOT NULL DEFAULT 'STARTTLS' CHECK (security IN ('STARTTLS', 'SSL')));
)SQL",
    // 6: the rest of the entity record the editor saves (registrations, the company VAT code, the credit
    // limit, the second discount, the private flag; no credit limit is NULL) and the entity's map records.
    R"SQL(
ALTER TABLE entity ADD COLUMN state_registration TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN municipal_registration TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN company_vat_code TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN credit_limit_cents INTEGER;
ALTER TABLE entity ADD COLUMN discount2_bp INTEGER NOT NULL DEFAULT 0;
ALTER TABLE entity ADD COLUMN private INTEGER NOT NULL DEFAULT 0;
CREATE TABLE entity_map (company_code TEXT NOT NULL, entity_code INTEGER NOT NULL, code INTEGER NOT NULL,
  address TEXT NOT NULL, longitude TEXT NOT NULL DEFAULT '', latitude TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL, PRIMARY KEY (company_code, entity_code, code),
  FOREIGN KEY (company_code, entity_code) REFERENCES entity(company_code, code));
)SQL",
    // 7: stock bookings from the stock terminal, collected in open stock documents (goods received per supplier,
    // inventory counts by the sign of their difference), and the salesperson's open orders with their lines; a
    // closed order names the document (NE) it was issued as.
    R"SQL(
CREATE TABLE stock_document (id INTEGER PRIMARY KEY, company_code TEXT NOT NULL REFERENCES company(code),
  doc_type TEXT NOT NULL CHECK (doc_type IN ('GRE', 'INV', 'INV-')), entity_code INTEGER NOT NULL,
  warehouse TEXT NOT NULL, state TEXT NOT NULL DEFAULT 'A' CHECK (state IN ('A', 'F')), opened_at TEXT NOT NULL,
  opened_by INTEGER, closed_at TEXT);
CREATE UNIQUE INDEX one_open_stock_document ON stock_document(company_code, doc_type, entity_code) WHERE state = 'A';
CREATE TABLE stock_document_line (document_id INTEGER NOT NULL REFERENCES stock_document(id), line_no INTEGER NOT NULL,
  reference TEXT NOT NULL, description TEXT NOT NULL, unit TEXT NOT NULL, qty_milli INTEGER NOT NULL,
  gross_qty_milli INTEGER NOT NULL, before_milli INTEGER NOT NULL, after_milli INTEGER NOT NULL,
  comid TEXT NOT NULL DEFAULT '', user_id INTEGER, created_at TEXT NOT NULL, PRIMARY KEY (document_id, line_no));
CREATE TABLE sales_order (id INTEGER PRIMARY KEY, company_code TEXT NOT NULL REFERENCES company(code),
  user_id INTEGER NOT NULL, entity_code INTEGER NOT NULL, address_code INTEGER NOT NULL, address TEXT NOT NULL,
  state TEXT NOT NULL DEFAULT 'A' CHECK (state IN ('A', 'F')), opened_at TEXT NOT NULL, closed_at TEXT,
  document_id INTEGER REFERENCES document(id));
CREATE UNIQUE INDEX one_open_sales_order ON sales_order(company_code, user_id, entity_code, address_code)
  WHERE state = 'A';
CREATE TABLE sales_order_line (order_id INTEGER NOT NULL REFERENCES sales_order(id), line_no INTEGER NOT NULL,
  reference TEXT NOT NULL, description TEXT NOT NULL, unit TEXT NOT NULL, qty_milli INTEGER NOT NULL,
  unit_cents INTEGER NOT NULL, discount_mp INTEGER NOT NULL DEFAULT 0, vat_code TEXT NOT NULL, rate_bp INTEGER NOT NULL,
  saft_class TEXT NOT NULL, law TEXT NOT NULL DEFAULT '', gross_cents INTEGER NOT NULL, comid TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL, PRIMARY KEY (order_id, line_no));
)SQL",
};

} // namespace

// Qt keeps connections in a process-wide registry keyed by name, and adding a second connection
// under an existing name replaces the first; a fresh UUID per instance lets several Database
// objects live side by side without taking over each other's connection.
Database::Database()
    : m_connectionName(QStringLiteral("backoffice-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

// Closes and unregisters the connection only if open got as far as adding it; an instance that was
// never opened has an invalid handle and skips the cleanup.
Database::~Database()
{
    if (m_db.isValid()) {
        m_db.close();
        // The member handle must be released before removeDatabase, because Qt reports a
        // connection as still in use while any QSqlDatabase copy of it exists.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool Database::open(const QString &path, QString *error)
{
    // QSQLITE creates the file when the path does not exist yet, so a new path starts at schema
    // version 0 and receives every migration.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(path);
    // An open failure is reported through the driver's last error, since no statement has run yet
    // to throw a DatabaseError.
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    try {
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // Write-ahead logging lets readers keep going while one writer commits; the mode is stored
        // in the file, so it persists beyond this connection.
        exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        // With WAL, NORMAL syncs at checkpoints rather than at every commit, which keeps the
        // database consistent after a crash while saving a disk sync per transaction.
        exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        // Makes a statement wait up to 5000 milliseconds for another connection's lock before
        // failing with a busy error, instead of failing at once.
        exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    } catch (const DatabaseError &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    // Migration runs last, so its statements already run with foreign keys enforced and in WAL
    // mode.
    return migrate(error);
}

// user_version is an integer SQLite keeps in the file header; it is 0 in a new file, and migrate
// writes it after each step.
int Database::schemaVersion() const
{
    // scalar yields an invalid QVariant when no row comes back, and toInt turns that into 0, which
    // is also the value for a file that has never been migrated.
    return scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

// Runs each migration the file has not seen yet, in order, each in its own transaction, and stops
// at the first failure, leaving user_version at the last migration that committed.
bool Database::migrate(QString *error)
{
    // The number of entries in kMigrations is the newest schema version this program knows; entry
    // i moves the schema from version i to version i + 1.
    const int known = int(std::size(kMigrations));
    int version = schemaVersion();
    // A file migrated by a newer program is refused rather than used: with version 8 and 7 known
    // entries, the message reads "database schema 8 is newer than this program (7)" and nothing is
    // changed.
    if (version > known) {
        *error = QStringLiteral("database schema %1 is newer than this program (%2)").arg(version).arg(known);
        return false;
    }
    // Worked example: a new file at version 0 runs entries 0 to 6 and ends at user_version 7; a
    // file at version 3 runs only entries 3 to 6; a file already at 7 runs nothing and returns
    // true.
    for (; version < known; ++version) {
        try {
            // Each migration gets its own transaction, so the versions that committed before a
            // failure stay applied and the next open resumes from the first one that did not.
            Transaction transaction(*this);
            // Statements are found by splitting on every semicolon, so a migration entry must not
            // contain a semicolon inside a literal, a trigger body or any other place where it
            // does not end a statement.
            const QStringList statements =
                QString::fromUtf8(kMigrations[version]).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            // The text after the last semicolon is only whitespace, and SkipEmptyParts does not
            // drop such parts, so the trimmed check keeps a blank statement from reaching prepare.
            for (const QString &statement : statements)
                if (!statement.trimmed().isEmpty())
                    exec(statement);
            // The new version is written inside the same transaction as the schema changes, so it
            // is committed only together with them; the error message numbers the failing
            // migration as version + 1, matching the numbers in the entries' own comments.
            exec(QStringLiteral("PRAGMA user_version = %1").arg(version + 1));
            // commit is reached only when every statement of this entry and the version update
            // succeeded; any DatabaseError skips it.
            transaction.commit();
        } catch (const DatabaseError &e) {
            *error = QStringLiteral("migration %1 failed: %2").arg(version + 1).arg(QString::fromUtf8(e.what()));
            return false;
        }
    }
    return true;
}

// Prepares sql, binds values in order to its positional placeholders and runs it, throwing
// DatabaseError with the driver's message on failure; the returned query sits before its first
// row, so callers step through it with next.
QSqlQuery Database::exec(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(m_db);
    // A forward-only query lets the driver stream rows without caching them for going back; the
    // rows of the result can be read only once and in order.
    query.setForwardOnly(true);
    // The error text includes at most the first 120 characters of the SQL, with runs of whitespace
    // collapsed into single spaces, so a long migration does not flood the message.
    if (!query.prepare(sql))
        throw DatabaseError(
            ("prepare failed: " + query.lastError().text() + " in: " + sql.simplified().left(120)).toStdString());
    // Values bind by position, so the list must follow the order of the question marks in sql; a
    // list shorter than the placeholders leaves the missing ones unbound.
    for (const QVariant &value : values) {
        // An invalid QVariant is SQL NULL; a null QString is an empty text, never NULL.
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            query.addBindValue(QStringLiteral(""));
        else
            query.addBindValue(value);
    }
    // Without a value for a null QString, many NOT NULL text columns with a '' default would
    // reject the insert, which is why the empty text is bound above instead; a failure at this
    // point, such as a CHECK, UNIQUE or foreign key violation, surfaces as a DatabaseError
    // carrying the statement text.
    if (!query.exec())
        throw DatabaseError(
            ("statement failed: " + query.lastError().text() + " in: " + sql.simplified().left(120)).toStdString());
    // The query carries the connection it ran on, so it stays usable only while this Database is
    // alive.
    return query;
}

// Returns the first column of the first row, or an invalid QVariant when the statement yields no
// row; further rows and columns are ignored, and statement errors still throw from exec.
QVariant Database::scalar(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query = exec(sql, values);
    // An invalid QVariant converts to 0, false or an empty string, so callers that need to tell
    // "no row" from a real zero must check isValid before converting.
    return query.next() ? query.value(0) : QVariant();
}

// Works on the driver directly and turns its boolean result into a DatabaseError, so a failed
// begin never lets the caller carry on as if a transaction were open.
void Database::begin() const
{
    // SQLite does not nest transactions, so calling begin while one is already open fails and
    // throws here.
    if (!m_db.driver()->beginTransaction())
        throw DatabaseError("cannot begin a transaction");
}

void Database::commit() const
{
    // A failed commit throws, so the caller sees that the changes were not saved.
    if (!m_db.driver()->commitTransaction())
        throw DatabaseError("cannot commit");
}

// Ends the current transaction without saving its changes.
void Database::rollback() const
{
    // The driver's result is not checked, so rollback never throws, including when no transaction
    // is open.
    m_db.driver()->rollbackTransaction();
}

} // namespace backoffice
