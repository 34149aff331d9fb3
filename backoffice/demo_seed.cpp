/*
 * Fills a back-office database with a demo data set read as JSON from the Qt resources, or tops up
 * a database that was seeded earlier. loadSeed is the entry point. On an empty database it opens
 * one Transaction and writes, in order, the reference lists, each company through seedCompany, and
 * then the users. seedCompany in turn calls seedEntityLists and, for each entity,
 * seedEntityRecords. The users' password hashes are computed on worker threads while the companies
 * are written. A DatabaseError from any statement leaves the transaction uncommitted, so the
 * Transaction destructor rolls it back and loadSeed returns false with the message. Articles may
 * also get picture files under the data directory, and open tickets are created through Service
 * once the company's articles exist.
 */
#include "demo_seed.h"

#include "amounts.h"
#include "article_pictures.h"
#include "database.h"
#include "password_hash.h"
#include "service.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <future>
#include <vector>

namespace backoffice {

namespace {

// Converts a JSON string amount with parseCents; a value parseCents rejects, or a non-string
// value, is stored as 0 rather than failing the seed.
qint64 cents(const QJsonValue &value)
{
    return parseCents(value.toString()).value_or(0);
}
// Rates and discounts use the same parsing as money amounts and are then narrowed to int for the
// rate_bp and discount_bp columns; unparsable input becomes 0.
int rateBp(const QJsonValue &value)
{
    return int(parseCents(value.toString()).value_or(0));
}

QString headerHtml(const QJsonObject &company)
{
    // The multi-argument arg replaces %1 to %6 in a single pass, so a company name that itself
    // contains "%2" is not substituted again.
    return QStringLiteral("<p>%1</p><p>%2</p><p>%3 %4</p><p>NIF: %5</p><p>Tel.: %6</p>")
        .arg(company[QStringLiteral("name")].toString(), company[QStringLiteral("address")].toString(),
             company[QStringLiteral("postal")].toString(), company[QStringLiteral("locality")].toString(),
             company[QStringLiteral("nif")].toString(), company[QStringLiteral("phone")].toString());
}

// Countries, activities, states and cities: shared by every company.
void seedReferenceLists(Database &db, const QJsonObject &seed)
{
    // Plain INSERTs with no OR IGNORE, so this runs only on the fresh-database path; running it a
    // second time would hit any unique keys these tables have.
    for (const QJsonValue &v : seed[QStringLiteral("countries")].toArray())
        db.exec(QStringLiteral("INSERT INTO country (code, name) VALUES (?, ?)"),
                {v[QStringLiteral("code")].toString(), v[QStringLiteral("name")].toString()});
    for (const QJsonValue &v : seed[QStringLiteral("activities")].toArray())
        db.exec(QStringLiteral("INSERT INTO activity (code, description) VALUES (?, ?)"),
                {v[QStringLiteral("code")].toString(), v[QStringLiteral("description")].toString()});
    for (const QJsonValue &v : seed[QStringLiteral("states")].toArray())
        db.exec(QStringLiteral("INSERT INTO region_state (country, code, name) VALUES (?, ?, ?)"),
                {v[QStringLiteral("country")].toString(), v[QStringLiteral("code")].toString(),
                 v[QStringLiteral("name")].toString()});
    for (const QJsonValue &v : seed[QStringLiteral("cities")].toArray())
        db.exec(QStringLiteral("INSERT INTO city (country, state, code, name) VALUES (?, ?, ?, ?)"),
                {v[QStringLiteral("country")].toString(), v[QStringLiteral("state")].toString(),
                 v[QStringLiteral("code")].toString(), v[QStringLiteral("name")].toString()});
}

// The entity editor's lists of one company: payment terms, price types, contact types, brands
// with their models, variables. Items the company already has are left as they are.
void seedEntityLists(Database &db, const QJsonObject &seed, const QString &code)
{
    // Three of the lists share the same (company_code, code, description) shape. The table name is
    // spliced in with arg, which is fine only because it always comes from the literals below and
    // never from the seed. OR IGNORE keeps a code the company already has, which lets the upgrade
    // path in loadSeed call this safely.
    const auto list = [&](const char *key, const char *table) {
        for (const QJsonValue &v : seed[QLatin1String(key)].toArray())
            db.exec(QStringLiteral("INSERT OR IGNORE INTO %1 (company_code, code, description) VALUES (?, ?, ?)")
                        .arg(QLatin1String(table)),
                    {code, v[QStringLiteral("code")].toString(), v[QStringLiteral("description")].toString()});
    };
    list("priceTypes", "price_type");
    list("contactTypes", "contact_type");
    list("variables", "variable_def");
    // Payment terms differ from the generic lists only by the days column, taken from a JSON
    // number, with 0 when it is absent.
    for (const QJsonValue &v : seed[QStringLiteral("paymentTerms")].toArray())
        db.exec(QStringLiteral(
                    "INSERT OR IGNORE INTO payment_term (company_code, code, description, days) VALUES (?, ?, ?, ?)"),
                {code, v[QStringLiteral("code")].toString(), v[QStringLiteral("description")].toString(),
                 v[QStringLiteral("days")].toInt()});
    // The brand row is inserted before its models, because each model row refers to its brand
    // code.
    for (const QJsonValue &b : seed[QStringLiteral("brands")].toArray()) {
        const QString brand = b[QStringLiteral("code")].toString();
        db.exec(QStringLiteral("INSERT OR IGNORE INTO brand (company_code, code, description) VALUES (?, ?, ?)"),
                {code, brand, b[QStringLiteral("description")].toString()});
        for (const QJsonValue &m : b[QStringLiteral("models")].toArray())
            db.exec(
                QStringLiteral(
                    "INSERT OR IGNORE INTO brand_model (company_code, brand, code, description) VALUES (?, ?, ?, ?)"),
                {code, brand, m[QStringLiteral("code")].toString(), m[QStringLiteral("description")].toString()});
    }
}

// The records of an entity's tabs: contacts, addresses, files, equipment, variable values.
void seedEntityRecords(Database &db, const QString &company, const QJsonObject &e)
{
    // Entity codes are JSON numbers here, while company codes are strings.
    const qint64 entity = e[QStringLiteral("code")].toInt();
    const auto text = [](const QJsonValue &v, const char *key) { return v[QLatin1String(key)].toString(); };
    // Contacts, addresses and equipment are numbered from 1 within this entity. n is reset before
    // each list, so two contacts get codes 1 and 2, and the first address is again 1.
    int n = 0;
    for (const QJsonValue &c : e[QStringLiteral("contacts")].toArray())
        db.exec(QStringLiteral("INSERT INTO entity_contact (company_code, entity_code, code, name, contact_type, "
                               "phone, mobile, email, notes, system, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?)"),
                {company, entity, ++n, text(c, "name"), text(c, "type"), text(c, "phone"), text(c, "mobile"),
                 text(c, "email"), text(c, "notes"), c[QStringLiteral("system")].toInt(), text(c, "date")});
    n = 0;
    for (const QJsonValue &a : e[QStringLiteral("addresses")].toArray())
        db.exec(QStringLiteral("INSERT INTO entity_address (company_code, entity_code, code, address1, number, "
                               "address2, locality, country, state, city, postal_code, postal_description, seller, "
                               "correspondence, longitude, latitude, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, ?, ?, ?, ?, ?)"),
                {company, entity, ++n, text(a, "address"), text(a, "number"), text(a, "address2"), text(a, "locality"),
                 text(a, "country"), text(a, "state"), text(a, "city"), text(a, "postal"), text(a, "postalDescription"),
                 text(a, "seller"), a[QStringLiteral("correspondence")].toInt(), text(a, "x"), text(a, "y"),
                 text(a, "date")});
    // Files and variable values carry no sequence code, so they need no counter.
    for (const QJsonValue &f : e[QStringLiteral("files")].toArray())
        db.exec(QStringLiteral("INSERT INTO entity_file (company_code, entity_code, name, file_name, description, "
                               "created_at) VALUES (?, ?, ?, ?, ?, ?)"),
                {company, entity, text(f, "name"), text(f, "file"), text(f, "description"), text(f, "date")});
    n = 0;
    for (const QJsonValue &m : e[QStringLiteral("equipment")].toArray())
        db.exec(QStringLiteral("INSERT INTO entity_brand_model (company_code, entity_code, code, brand, model, notes, "
                               "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {company, entity, ++n, text(m, "brand"), text(m, "model"), text(m, "notes"), text(m, "date")});
    for (const QJsonValue &v : e[QStringLiteral("variables")].toArray())
        db.exec(QStringLiteral("INSERT INTO entity_variable (company_code, entity_code, variable, value, created_at) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {company, entity, text(v, "code"), text(v, "value"), text(v, "date")});
}

// The order matters. The company row comes first, then the codes that articles and documents refer
// to: VAT, document types, series, payment types, tables, warehouses, sellers and entity lists.
// Families come next, then articles, then price lists built from the stored articles, then
// entities, and last the open tickets, which look articles up.
void seedCompany(Database &db, Service &service, const QJsonObject &seed, const QJsonObject &company,
                 const QString &imagesDir)
{
    const QString code = company[QStringLiteral("code")].toString();
    db.exec(
        QStringLiteral("INSERT INTO company (code, name, header_html, nif, address, postal_code, locality, phone, "
                       "email, ticket_doc_type, table_count, stock_check) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {code, company[QStringLiteral("name")].toString(), headerHtml(company),
         company[QStringLiteral("nif")].toString(), company[QStringLiteral("address")].toString(),
         company[QStringLiteral("postal")].toString(), company[QStringLiteral("locality")].toString(),
         company[QStringLiteral("phone")].toString(), company[QStringLiteral("email")].toString(),
         company[QStringLiteral("ticketType")].toString(), company[QStringLiteral("tables")].toInt(),
         company[QStringLiteral("stockCheck")].toInt()});
    // VAT codes and document types come from the seed's shared lists, so every company gets the
    // same set under its own company_code.
    for (const QJsonValue &v : seed[QStringLiteral("vat")].toArray()) {
        const QJsonObject vat = v.toObject();
        db.exec(QStringLiteral(
                    "INSERT INTO vat_code (company_code, code, description, rate_bp, saft_class, exemption_text) "
                    "VALUES (?, ?, ?, ?, ?, ?)"),
                {code, vat[QStringLiteral("code")].toString(), vat[QStringLiteral("description")].toString(),
                 rateBp(vat[QStringLiteral("rate")]), vat[QStringLiteral("class")].toString(),
                 vat[QStringLiteral("exemption")].toString()});
    }
    for (const QJsonValue &v : seed[QStringLiteral("docTypes")].toArray()) {
        const QJsonObject t = v.toObject();
        db.exec(
            QStringLiteral("INSERT INTO doc_type (company_code, code, description, reported_code, saft_type, fiscal, "
                           "requires_tax_id, requires_customer, payment_mode, stock_sign, is_credit, copyable, "
                           "min_level) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {code, t[QStringLiteral("code")].toString(), t[QStringLiteral("description")].toString(),
             t[QStringLiteral("reported")].toString(),
             t[QStringLiteral("saft")].isNull() ? QVariant() : QVariant(t[QStringLiteral("saft")].toString()),
             t[QStringLiteral("fiscal")].toInt(), t[QStringLiteral("requiresTaxId")].toInt(),
             t[QStringLiteral("requiresCustomer")].toInt(), t[QStringLiteral("payment")].toString(),
             t[QStringLiteral("stockSign")].toInt(), t[QStringLiteral("credit")].toInt(),
             t[QStringLiteral("copyable")].toInt(), t[QStringLiteral("minLevel")].toInt()});
    }
    for (const QJsonValue &v : company[QStringLiteral("series")].toArray()) {
        const QJsonObject s = v.toObject();
        // Unlike saft_type, an empty or missing validation code is stored as NULL.
        const QString validation = s[QStringLiteral("validation")].toString();
        db.exec(QStringLiteral("INSERT INTO doc_series (company_code, doc_type, series, description, validation_code) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {code, s[QStringLiteral("type")].toString(), s[QStringLiteral("series")].toString(),
                 s[QStringLiteral("description")].toString(),
                 validation.isEmpty() ? QVariant() : QVariant(validation)});
    }
    for (const QJsonValue &v : seed[QStringLiteral("paymentTypes")].toArray()) {
        const QJsonObject p = v.toObject();
        db.exec(
            QStringLiteral("INSERT INTO payment_type (company_code, code, description, is_cash) VALUES (?, ?, ?, ?)"),
            {code, p[QStringLiteral("code")].toString(), p[QStringLiteral("description")].toString(),
             p[QStringLiteral("cash")].toInt()});
    }
    // Each zone maps to an inclusive [first, last] pair of table numbers. For example {"Sala": [1,
    // 3]} inserts "Mesa 1" to "Mesa 3" in zone Sala. A pair whose last number is below its first
    // inserts nothing.
    const QJsonObject zones = company[QStringLiteral("tableZones")].toObject();
    for (auto it = zones.begin(); it != zones.end(); ++it) {
        const QJsonArray range = it.value().toArray();
        for (int n = range[0].toInt(); n <= range[1].toInt(); ++n)
            db.exec(QStringLiteral(
                        "INSERT INTO dining_table (company_code, number, description, zone) VALUES (?, ?, ?, ?)"),
                    {code, n, QStringLiteral("Mesa %1").arg(n), it.key()});
    }
    for (const QJsonValue &v : company[QStringLiteral("warehouses")].toArray())
        db.exec(QStringLiteral("INSERT INTO warehouse (company_code, code, description) VALUES (?, ?, ?)"),
                {code, v[QStringLiteral("code")].toString(), v[QStringLiteral("description")].toString()});
    for (const QJsonValue &v : company[QStringLiteral("sellers")].toArray())
        db.exec(QStringLiteral("INSERT INTO seller (company_code, code, name) VALUES (?, ?, ?)"),
                {code, v[QStringLiteral("code")].toString(), v[QStringLiteral("name")].toString()});
    seedEntityLists(db, seed, code);

    // Maps a family code to its position, which later chooses the drawing of an article's
    // generated picture. Families must be read before the articles loop; an unknown family gives
    // position 0 through QHash::value.
    QHash<QString, int> familyIndex;
    for (const QJsonValue &v : company[QStringLiteral("families")].toArray()) {
        const QJsonObject f = v.toObject();
        familyIndex.insert(f[QStringLiteral("code")].toString(), f[QStringLiteral("position")].toInt());
        db.exec(QStringLiteral("INSERT INTO family (company_code, code, description, position) VALUES (?, ?, ?, ?)"),
                {code, f[QStringLiteral("code")].toString(), f[QStringLiteral("description")].toString(),
                 f[QStringLiteral("position")].toInt()});
    }
    // Parsed once for all articles; it becomes the starting quantity of every stock-controlled
    // article, or 0 if the seed value does not parse.
    const auto initialStock = parseMilli(seed[QStringLiteral("initialStock")].toString()).value_or(0);
    // Shared by every menu of this company and never reset, so the first menu's two components get
    // sort 1 and 2 and the next menu starts at 3.
    int menuSort = 0;
    for (const QJsonValue &v : company[QStringLiteral("articles")].toArray()) {
        const QJsonObject a = v.toObject();
        const QString reference = a[QStringLiteral("reference")].toString();
        const QString picture = a[QStringLiteral("picture")].toString();
        QString image;
        // "own" and "absolute" draw a picture and save it under the images directory. Both store
        // the same relative path, and only the image_absolute column tells them apart. If the file
        // cannot be opened, the path is still recorded.
        if (picture == QLatin1String("own") || picture == QLatin1String("absolute")) {
            QSaveFile file(imagesDir + QLatin1Char('/') + pictureFileName(reference));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(drawArticlePicture(reference, familyIndex.value(a[QStringLiteral("family")].toString())));
                // QSaveFile writes to a temporary file and only replaces the target on commit, so
                // an interrupted write leaves no half-written picture.
                file.commit();
            }
            image = QStringLiteral("images/") + pictureFileName(reference);
        } else if (picture == QLatin1String("missing")) {
            image = QStringLiteral("images/") + reference.toLower() + QStringLiteral("-em-falta.png");
        }
        db.exec(QStringLiteral("INSERT INTO article (company_code, reference, description, family_code, position, "
                               "price_cents, vat_code, stock_control, is_service, open_price, is_menu, image_path, "
                               "image_absolute, flavours) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {code, reference, a[QStringLiteral("description")].toString(), a[QStringLiteral("family")].toString(),
                 a[QStringLiteral("position")].toInt(), cents(a[QStringLiteral("price")]),
                 a[QStringLiteral("vat")].toString(), a[QStringLiteral("stock")].toInt(),
                 a[QStringLiteral("service")].toInt(), a[QStringLiteral("openPrice")].toInt(),
                 a.contains(QStringLiteral("menu")) ? 1 : 0, image, picture == QLatin1String("absolute") ? 1 : 0,
                 a[QStringLiteral("flavours")].toString()});
        for (const QJsonValue &barcode : a[QStringLiteral("barcodes")].toArray())
            db.exec(QStringLiteral("INSERT INTO article_barcode (company_code, barcode, reference) VALUES (?, ?, ?)"),
                    {code, barcode.toString(), reference});
        for (const QJsonValue &component : a[QStringLiteral("menu")].toArray())
            db.exec(
                QStringLiteral("INSERT INTO menu_component (company_code, menu_reference, component_reference, sort) "
                               "VALUES (?, ?, ?, ?)"),
                {code, reference, component.toString(), ++menuSort});
        // Only stock-controlled articles get a stock row, always in warehouse '1' with the shared
        // initial quantity.
        if (a[QStringLiteral("stock")].toInt())
            db.exec(QStringLiteral("INSERT INTO stock_level (company_code, warehouse, reference, qty_milli) VALUES "
                                   "(?, '1', ?, ?)"),
                    {code, reference, initialStock});
    }
    for (const QJsonValue &v : company[QStringLiteral("priceLists")].toArray()) {
        // A price list: a percentage of the retail price for the articles of some families.
        const QJsonObject list = v.toObject();
        QVariantList families;
        for (const QJsonValue &family : list[QStringLiteral("families")].toArray())
            families << family.toString();
        // Runs after all articles are inserted, because the prices are computed from the stored
        // article rows. Adding 50 before the integer division rounds half up: 195 cents at 90
        // percent gives (17550 + 50) / 100 = 176, and 199 cents gives (17910 + 50) / 100 = 179.
        for (const QVariant &family : families)
            db.exec(
                QStringLiteral("INSERT INTO article_price (company_code, reference, price_type, price_cents) SELECT "
                               "company_code, reference, ?, (price_cents * ? + 50) / 100 FROM article WHERE "
                               "company_code = ? AND family_code = ?"),
                {list[QStringLiteral("priceType")].toString(), list[QStringLiteral("percent")].toInt(), code, family});
    }
    for (const QJsonValue &v : company[QStringLiteral("entities")].toArray()) {
        const QJsonObject e = v.toObject();
        db.exec(
            QStringLiteral("INSERT INTO entity (company_code, code, kind, name, nif, country, address1, number, "
                           "locality, postal_code, phone, email, price_type, discount_bp) VALUES (?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ?, ?)"),
            {code, e[QStringLiteral("code")].toInt(), e[QStringLiteral("kind")].toString(),
             e[QStringLiteral("name")].toString(), e[QStringLiteral("nif")].toString(),
             e[QStringLiteral("country")].toString(), e[QStringLiteral("address")].toString(),
             e[QStringLiteral("number")].toString(), e[QStringLiteral("locality")].toString(),
             e[QStringLiteral("postal")].toString(), e[QStringLiteral("phone")].toString(),
             e[QStringLiteral("email")].toString(), e[QStringLiteral("priceType")].toString(),
             rateBp(e[QStringLiteral("discount")])});
        // The entity row must exist before its tab records are written.
        seedEntityRecords(db, code, e);
    }
    // One timestamp is used for every open ticket and line of the company, so they all share the
    // same time.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QJsonValue &v : company[QStringLiteral("openTickets")].toArray()) {
        const QJsonObject t = v.toObject();
        const qint64 ticket =
            service.openTicket(code, t[QStringLiteral("table")].toInt(), t[QStringLiteral("kind")].toString(), 0, now);
        // Each line is a [reference, quantity] pair. An unparsable quantity defaults to 1000, and
        // a reference not found by findArticle is skipped without error. The line is priced at the
        // article's own price.
        for (const QJsonValue &line : t[QStringLiteral("lines")].toArray()) {
            const auto article = service.findArticle(code, line[0].toString());
            if (article)
                service.addArticleLines(ticket, *article, parseMilli(line[1].toString()).value_or(1000),
                                        article->priceCents, 0, 0, now);
        }
    }
}

} // namespace

bool loadSeed(const QString &name, Database &db, Service &service, const QString &dataDir, QString *error)
{
    // The seed set is chosen by name among the JSON files compiled into the Qt resources; a name
    // with no file is reported as unknown.
    QFile resource(QStringLiteral(":/backoffice/seed/%1.json").arg(name));
    if (!resource.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("unknown seed set %1").arg(name);
        return false;
    }
    QJsonParseError parseError;
    // A document that parses but is not an object yields an empty object, so nothing is seeded and
    // no error is reported.
    const QJsonObject seed = QJsonDocument::fromJson(resource.readAll(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("seed %1: %2").arg(name, parseError.errorString());
        return false;
    }
    // Any existing company means the database was seeded already. The only work left is the
    // upgrade step below, and the reference lists, companies and users are not written again.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM company")).toInt() > 0) {
        // A database seeded before schema 3 gets the entity editor's lists, once; its entities'
        // tab records are left as they are.
        try {
            Transaction transaction(db);
            for (const QJsonValue &company : seed[QStringLiteral("companies")].toArray()) {
                const QString code = company[QStringLiteral("code")].toString();
                // A seed company that exists but has no price types has not received the entity
                // lists yet. A company with at least one price type is skipped, which makes this
                // step run once per company.
                if (db.scalar(QStringLiteral("SELECT 1 FROM company WHERE code = ?"), {code}).isValid() &&
                    !db.scalar(QStringLiteral("SELECT 1 FROM price_type WHERE company_code = ?"), {code}).isValid())
                    seedEntityLists(db, seed, code);
            }
            transaction.commit();
        } catch (const DatabaseError &e) {
            *error = QStringLiteral("seed %1 failed: %2").arg(name, QString::fromUtf8(e.what()));
            return false;
        }
        return true;
    }
    // Pictures are written outside the database, so the directory is created before the
    // transaction, and mkpath succeeds if it already exists.
    const QString imagesDir = QDir(dataDir).absoluteFilePath(QStringLiteral("images"));
    QDir().mkpath(imagesDir);
    try {
        // Password hashing is slow on purpose; the users' hashes are made in parallel,
        // while the companies are written.
        const QJsonArray users = seed[QStringLiteral("users")].toArray();
        // One future per user, in the same order as users, so hashes[i] belongs to users[i].
        // hashes is declared before transaction, so on an exception the rollback happens first,
        // and then the futures' destructors wait for any hash still running.
        std::vector<std::future<QString>> hashes;
        for (const QJsonValue &v : users)
            hashes.push_back(std::async(std::launch::async, [password = v[QStringLiteral("password")].toString()] {
                return hashPassword(password, kDefaultPasswordIterations);
            }));
        // The hashing threads are already running when the transaction begins, so their work
        // overlaps the company inserts.
        Transaction transaction(db);
        seedReferenceLists(db, seed);
        for (const QJsonValue &company : seed[QStringLiteral("companies")].toArray())
            seedCompany(db, service, seed, company.toObject(), imagesDir);
        // get() blocks until that user's hash is ready and can be called only once per future,
        // which this single pass over users respects.
        for (qsizetype i = 0; i < users.size(); ++i) {
            const QJsonObject u = users[i].toObject();
            const QJsonArray companies = u[QStringLiteral("companies")].toArray();
            // RETURNING makes the INSERT yield the new row's id as its only column, which scalar
            // returns as the first column of the first row.
            const qint64 id =
                db.scalar(
                      QStringLiteral("INSERT INTO app_user (username, password_hash, display_name, level, pos_flag, "
                                     "seller_flag, stock_flag, default_company) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                                     "RETURNING id"),
                      {u[QStringLiteral("username")].toString(), hashes[size_t(i)].get(),
                       u[QStringLiteral("name")].toString(), u[QStringLiteral("level")].toInt(),
                       u[QStringLiteral("pos")].toInt(), u[QStringLiteral("seller")].toInt(),
                       u[QStringLiteral("stock")].toInt(), companies.first().toString()})
                    .toLongLong();
            // Every company listed for the user is linked, including the first one, which also
            // becomes the user's default company.
            for (const QJsonValue &company : companies)
                db.exec(QStringLiteral("INSERT INTO user_company (user_id, company_code) VALUES (?, ?)"),
                        {id, company.toString()});
        }
        transaction.commit();
    } catch (const DatabaseError &e) {
        *error = QStringLiteral("seed %1 failed: %2").arg(name, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

} // namespace backoffice
