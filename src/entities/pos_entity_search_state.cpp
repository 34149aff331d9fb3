/*
 * Drives two search screens over back-office SOAP calls. The customer screen debounces typed
 * queries into searchTask(), which tries PosSxEntityService first and falls back to PosService on
 * a fault. m_generation lets only the newest search or clear() write the results. select(),
 * editTask() and saveTask() then work on those rows and on the edit form held in m_form. The
 * supplier screen runs one search at a time and passes the answer through suppliers(), which turns
 * it into de-duplicated results.
 */
#include "entities/pos_entity_search_state.h"

#include "entities/entity_tax_id_service.h"
#include "entities/final_consumer.h"
#include "locale/pos_text.h"
#include "soap/entity_search_response.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "soap/pos_sx_entity_service.h"
#include "soap/table_rows.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace pos {

namespace {

// Tried in this order wherever an entity code is read, so a row holding Entidade never reaches
// Codigo.
const QStringList kCodeKeys{QStringLiteral("Entidade"), QStringLiteral("Codigo"), QStringLiteral("Entity")};

// The value of the first key the row holds, even an empty one; empty when it holds none.
QString firstPresent(const EntityRowMap &row, const QStringList &keys)
{
    for (const QString &key : keys) {
        if (row.contains(key)) {
            return row.value(key).toString();
        }
    }
    return {};
}

EntityRowMap toMap(const PosSoapRow &row)
{
    EntityRowMap map;
    for (const PosSoapRow::Column &column : row.columns()) {
        map.insert(column.name, column.text);
    }
    return map;
}

} // namespace

// ---- customers -------------------------------------------------------------------------------------

PosEntitySearchScreenState::PosEntitySearchScreenState(QObject *parent)
    : QObject(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounce);
    // Each setQuery() restarts the single-shot timer, so a search runs kDebounce after the last
    // keystroke.
    connect(&m_debounce, &QTimer::timeout, this, [this] { searchTask(); });
}

void PosEntitySearchScreenState::setSessionValue(const QVariant &value)
{
    m_session = value.value<GlobalData>();
    emit changed();
}

void PosEntitySearchScreenState::setQuery(const QString &query)
{
    // An unchanged query neither signals nor restarts the debounce.
    if (query == m_query) {
        return;
    }
    m_query = query;
    emit queryChanged();
    m_debounce.start();
}

bool PosEntitySearchScreenState::isSoapFault(const std::optional<QString> &answer)
{
    // A missing answer counts as a fault, so callers try the fallback service for it too.
    if (!answer) {
        return true;
    }
    const QString lower = answer->toLower();
    // The markers are matched case-insensitively anywhere in the text, so any answer containing
    // one of these words is treated as a fault.
    for (const char16_t *marker : {u"<fault", u"<soap:fault", u"sqlexception", u"exception", u"too many arguments"}) {
        if (lower.contains(QStringView(marker))) {
            return true;
        }
    }
    return false;
}

QList<EntityRowMap> PosEntitySearchScreenState::maps(const QString &answer, bool entity)
{
    std::function<bool(const PosSoapRow &)> keep;
    if (entity) {
        // Entity searches keep only rows whose first present code key holds a non-blank value. A
        // row with none of the keys is dropped.
        keep = [](const PosSoapRow &row) {
            for (const QString &key : kCodeKeys) {
                if (row.contains(key)) {
                    return !row.value(key).trimmed().isEmpty();
                }
            }
            return false;
        };
    }
    QList<EntityRowMap> out;
    // Three levels of escaped XML: the answer and two documents carried inside it.
    for (const PosSoapRow &row : tableRows(answer, 2, keep)) {
        out.append(toMap(row));
    }
    return out;
}

QVariantList PosEntitySearchScreenState::resultCards() const
{
    QVariantList out;
    for (qsizetype i = 0; i < m_results.size(); ++i) {
        const EntityRowMap &row = m_results.at(i);
        // index is the position in m_results that select() and editTask() take back.
        out.append(QVariantMap{
            {QStringLiteral("index"), int(i)},
            {QStringLiteral("title"), firstPresent(row, {QStringLiteral("Nome"), QStringLiteral("Descricao")})},
            {QStringLiteral("subtitle"),
             firstPresent(row, {QStringLiteral("Contribuinte"), QStringLiteral("VatNumber")})}});
    }
    return out;
}

QString PosEntitySearchScreenState::formKey() const
{
    if (!m_form) {
        return {};
    }
    // Gives entity-form-new for a new entity and entity-form-42 when editing code 42; it is empty
    // while no form is open.
    return QStringLiteral("entity-form-") + (m_isNew ? QStringLiteral("new") : m_form->value(QStringLiteral("Entidade")).toString());
}

void PosEntitySearchScreenState::searchNow()
{
    // Skips the pending debounce so the search is not run twice.
    m_debounce.stop();
    searchTask();
}

void PosEntitySearchScreenState::clear()
{
    m_debounce.stop();
    ++m_generation; // an answer on its way is no longer wanted
    m_query.clear();
    m_results.clear();
    m_searched = false;
    m_error.clear();
    m_loading = false;
    emit queryChanged();
    emit changed();
}

QCoro::Task<void> PosEntitySearchScreenState::searchTask()
{
    const QString q = m_query.trimmed();
    // Each run, including one with a short query, takes a new generation, which voids any answer
    // still on its way.
    const quint64 generation = ++m_generation;
    // Three characters or fewer clear the list without asking: "abc" does nothing, while "abcd"
    // searches.
    if (q.size() <= 3) {
        m_results.clear();
        m_searched = false;
        m_error.clear();
        m_loading = false;
        emit changed();
        co_return;
    }
    QPointer<PosEntitySearchScreenState> self(this);
    m_loading = true;
    m_searched = true;
    m_error.clear();
    emit changed();
    QList<EntityRowMap> rows;
    bool failed = false;
    try {
        std::optional<QString> answer = co_await PosSxEntityService::searchEntities(m_session, q);
        // Only the object's survival is checked here; a stale generation is dropped after both
        // calls.
        if (!self) {
            co_return;
        }
        if (isSoapFault(answer)) {
            // Falls back to the older service when the first answer is missing or faulted.
            answer = co_await PosService::searchEntities(m_session, q);
        }
        // A blank answer counts as a failure as well.
        if (!answer || answer->trimmed().isEmpty() || isSoapFault(answer)) {
            failed = true;
        } else {
            rows = maps(*answer, true);
        }
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self || generation != m_generation) {
        co_return; // a newer search (or a clear) took over
    }
    // On failure the previous results stay in place beside the error text.
    if (failed) {
        m_error = uiText("soapSxNoResponse");
    } else {
        m_results = std::move(rows);
    }
    m_loading = false;
    emit changed();
}

PosEntitySearchResult PosEntitySearchScreenState::resultFor(const EntityRowMap &row) const
{
    PosEntitySearchResult result;
    result.entity = firstPresent(row, kCodeKeys);
    result.name = firstPresent(row, {QStringLiteral("Nome"), QStringLiteral("Descricao"), QStringLiteral("Name")});
    result.vat = firstPresent(row, {QStringLiteral("Contribuinte"), QStringLiteral("VatNumber"), QStringLiteral("NIF")})
                     .trimmed();
    // A row without a tax number gets the final consumer's official number when its country is PT.
    // The session's country is used only when the row has neither country key, so an empty Pais in
    // the row yields no number.
    if (result.vat.isEmpty()) {
        QString country = firstPresent(row, {QStringLiteral("Pais"), QStringLiteral("Country")});
        if (!row.contains(QStringLiteral("Pais")) && !row.contains(QStringLiteral("Country"))) {
            country = m_session.pais;
        }
        if (EntityTaxIdService::countryCode(country.trimmed()) == QLatin1String("PT")) {
            result.vat = QStringView(finalConsumer::officialNumber).toString();
        }
    }
    // Takes the first non-blank address, in the order entityEmailFields() lists them.
    for (const QString &key : entityEmailFields()) {
        const QString email = row.value(key).toString().trimmed();
        if (!email.isEmpty()) {
            result.email = email;
            break;
        }
    }
    return result;
}

void PosEntitySearchScreenState::select(int index)
{
    if (index < 0 || index >= m_results.size()) {
        return;
    }
    const PosEntitySearchResult result = resultFor(m_results.at(index));
    emit selected(QVariantMap{{QStringLiteral("entity"), result.entity},
                              {QStringLiteral("name"), result.name},
                              {QStringLiteral("vat"), result.vat},
                              {QStringLiteral("email"), result.email}});
}

QCoro::Task<void> PosEntitySearchScreenState::editTask(int index)
{
    // Ignored while a search or another edit is loading, or for an index out of range.
    if (index < 0 || index >= m_results.size() || m_loading) {
        co_return;
    }
    QPointer<PosEntitySearchScreenState> self(this);
    EntityRowMap values = m_results.at(index);
    const QString code = firstPresent(values, kCodeKeys);
    m_loading = true;
    emit changed();
    try {
        std::optional<QString> answer = co_await PosSxEntityService::readEntityDetail(m_session, code);
        if (!self) {
            co_return;
        }
        if (isSoapFault(answer)) {
            answer = co_await PosService::readEntityDetail(m_session, code);
        }
        if (!self) {
            co_return;
        }
        // When both services fault, the form still opens with only the values from the list row.
        if (!isSoapFault(answer)) {
            const QList<EntityRowMap> detail = maps(*answer, true);
            if (!detail.isEmpty()) {
                // Detail values overwrite the list row's values key by key; keys found only in the
                // list row are kept.
                for (auto it = detail.first().cbegin(); it != detail.first().cend(); ++it) {
                    values.insert(it.key(), it.value());
                }
            }
        }
        m_isNew = false;
        m_form = values;
        emit formChanged();
    } catch (const std::exception &) {
        // A failure leaves the list shown.
    }
    if (!self) {
        co_return;
    }
    m_loading = false;
    emit changed();
}

void PosEntitySearchScreenState::newEntity()
{
    const QString country = m_session.pais.trimmed();
    m_isNew = true;
    // Defaults for a new entity; the country falls back to PT when the session has none.
    m_form = QVariantMap{{QStringLiteral("Tipo_Entidade"), QStringLiteral("C")},
                         {QStringLiteral("Activo"), QStringLiteral("1")},
                         {QStringLiteral("Privado"), QStringLiteral("0")},
                         {QStringLiteral("Pais"), country.isEmpty() ? QStringLiteral("PT") : country},
                         {QStringLiteral("Actividade"), QStringLiteral("00")}};
    emit formChanged();
}

void PosEntitySearchScreenState::cancelForm()
{
    m_form.reset();
    emit formChanged();
}

QCoro::Task<void> PosEntitySearchScreenState::saveTask(QList<QPair<QString, QString>> values)
{
    QPointer<PosEntitySearchScreenState> self(this);
    bool saved = false;
    try {
        const std::optional<QString> answer = co_await PosSxEntityService::saveEntityValues(m_isNew, m_session, values);
        saved = answer && !answer->trimmed().isEmpty() && !isSoapFault(answer);
    } catch (const std::exception &) {
        saved = false;
    }
    // The error is thrown to the caller before the object's survival is checked, and the form
    // stays open.
    if (!saved) {
        throw PosError(uiText("entitySaveFailed"));
    }
    if (!self) {
        co_return;
    }
    m_form.reset();
    emit formChanged();
    // Reruns the current query so the saved entity shows in the list, subject to the same length
    // rule.
    co_await searchTask();
}

QCoro::Task<QList<EntityRowMap>> PosEntitySearchScreenState::lookupTask(QString action, QString query)
{
    QString state;
    // For the municipality lookup the query may carry "text|state": "Lis|11" sends query Lis and
    // state 11. Everything after the first bar goes to state.
    if (action == QLatin1String("Soap_Sx.Ver_Municipios") && query.contains(u'|')) {
        state = query.section(u'|', 1);
        query = query.section(u'|', 0, 0);
    }
    const std::optional<QString> answer = co_await PosSxEntityService::readLookup(action, m_session, query, state);
    if (!answer) {
        co_return QList<EntityRowMap>();
    }
    // No code filter is passed for lookups.
    co_return maps(*answer, false);
}

QCoro::Task<QList<EntityRowMap>> PosEntitySearchScreenState::executeTask(QString action, QString query,
                                                                           QVariantMap values)
{
    PosSxEntityService::Values fields;
    // QVariantMap iterates in key order, so fields are sent sorted by name, each value converted
    // to text.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        fields.append({it.key(), it.value().toString()});
    }
    const std::optional<QString> answer = co_await PosSxEntityService::execute(action, m_session, query, fields);
    // Unlike in lookupTask(), a missing, blank or faulted answer is thrown as an error.
    if (!answer || answer->trimmed().isEmpty() || isSoapFault(answer)) {
        throw PosError(uiText("soapSxNoResponse"));
    }
    co_return maps(*answer, false);
}

// ---- suppliers -------------------------------------------------------------------------------------

PosSupplierSearchScreenState::PosSupplierSearchScreenState(QObject *parent)
    : QObject(parent)
{
}

void PosSupplierSearchScreenState::setSessionValue(const QVariant &value)
{
    m_session = value.value<GlobalData>();
    emit changed();
}

QVariantList PosSupplierSearchScreenState::resultCards() const
{
    QVariantList out;
    for (const PosEntitySearchResult &supplier : m_results) {
        out.append(QVariantMap{{QStringLiteral("entity"), supplier.entity},
                               {QStringLiteral("name"), supplier.name},
                               {QStringLiteral("vat"), supplier.vat}});
    }
    return out;
}

QList<PosEntitySearchResult> PosSupplierSearchScreenState::suppliers(const QString &answer)
{
    if (answer.trimmed().isEmpty()) {
        throw PosError(uiText("entitySearchFailed"));
    }
    // Matches a Fault element with or without a namespace prefix.
    static const QRegularExpression fault(QStringLiteral("<([\\w.-]+:)?Fault[\\s>/]"));
    if (answer.contains(fault)) {
        throw PosError(uiText("entitySearchFailed"));
    }
    const QList<PosSoapElement> rows = entitySearchRows(answer);
    // Concatenates the text of every child with that name, so a repeated column is joined rather
    // than chosen.
    const auto joined = [](const PosSoapElement &row, QStringView name) {
        QString out;
        for (const PosSoapRow::Column &child : row.children) {
            if (child.name == name) {
                out += child.text;
            }
        }
        return out;
    };
    QList<PosEntitySearchResult> out;
    for (const PosSoapElement &row : rows) {
        const QString code = joined(row, u"Entidade");
        bool ok = false;
        const qlonglong number = code.toLongLong(&ok);
        // Rows whose code is not a whole number of at least 1, such as 0 or a blank, are skipped.
        if (!ok || number < 1) {
            continue;
        }
        PosEntitySearchResult supplier{code, joined(row, u"Nome"), joined(row, u"Contribuinte"), QString()};
        // A code seen again replaces the earlier entry in its original place, so the last row wins
        // but the first position is kept.
        auto same = std::find_if(out.begin(), out.end(), [&code](const auto &s) { return s.entity == code; });
        if (same != out.end()) {
            *same = supplier;
        } else {
            out.append(supplier);
        }
    }
    return out;
}

QCoro::Task<void> PosSupplierSearchScreenState::searchTask(QString query)
{
    // A call made while a search runs, or with a blank query, is dropped rather than queued.
    if (m_loading || query.trimmed().isEmpty()) {
        co_return;
    }
    QPointer<PosSupplierSearchScreenState> self(this);
    m_loading = true;
    m_failed = false;
    // Results are emptied up front, so a failed search leaves an empty list with m_failed set.
    m_results.clear();
    emit changed();
    QList<PosEntitySearchResult> found;
    bool failed = false;
    try {
        const std::optional<QString> answer = co_await PosService::searchSuppliers(m_session, query);
        // A missing answer becomes an empty string, which suppliers() throws on and the catch
        // turns into a failure.
        found = suppliers(answer.value_or(QString()));
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self) {
        co_return;
    }
    m_results = std::move(found);
    m_failed = failed;
    m_loading = false;
    m_searched = true;
    emit changed();
}

} // namespace pos
