/*
 * Runs the salesperson screen: a customer form held as a key-to-text map, lookup lists for
 * country, activity, state and city, a delayed customer search, a tax-number lookup and check, and
 * order lines sent one at a time and then closed. The view changes state through setters and the
 * choose and task methods, and learns of changes from the signals they emit; single-shot timers
 * hold searches back until typing pauses. Each network step turns a failure into an empty answer,
 * either through guarded or through its own try/catch. Across each await it keeps a QPointer to
 * itself, and most steps also compare a run counter or the form's current values so that a stale
 * answer is dropped. Saving a customer, adding a line and closing the order all share m_saving as
 * their busy lock.
 */
#include "salesperson/pos_vendedor_screen_state.h"

#include "config/pos_access_policy.h"
#include "entities/entity_records.h"
#include "locale/pos_text.h"
#include "salesperson/pos_vendor_service.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "workspace/classic_article_search_state.h"

#include <QDebug>

#include <pugixml.hpp>

namespace pos {

namespace {

// Shorthand for uiText, used for most operator-facing messages in this file.
QString ui(const char *key, const QVariantMap &params = {})
{
    return uiText(key, params);
}

// An answer, or nothing when the request failed on its way.
template<typename Task> QCoro::Task<std::optional<QString>> guarded(Task task)
{
    // Only PosError is caught and logged; any other exception still reaches the awaiting
    // coroutine.
    try {
        co_return co_await std::move(task);
    } catch (const PosError &error) {
        qDebug() << "salesperson request failed:" << error.message();
        co_return std::nullopt;
    }
}

// Turns lookup entries into {code, description} maps in their original order, ready for a view's
// option list.
QVariantList lookupOptions(const QList<VendorLookup> &items)
{
    QVariantList out;
    for (const VendorLookup &item : items) {
        out.append(QVariantMap{{QStringLiteral("code"), item.code}, {QStringLiteral("description"), item.description}});
    }
    return out;
}

// Comparison key for loose matching: " Lisboa " and "lisboa" both become "lisboa".
QString same(const QString &text)
{
    return text.trimmed().toLower();
}

// The text of the first element, anywhere in the answer, named like one of the names (case ignored).
QString firstElementText(const QString &answer, const QStringList &names)
{
    // Answers that do not parse as XML give an empty string, the same result as finding no match.
    pugi::xml_document document;
    const QByteArray utf8 = answer.toUtf8();
    if (!document.load_buffer(utf8.constData(), size_t(utf8.size()))) {
        return {};
    }
    // pugixml calls for_each on every node in document order; returning false ends the whole
    // traversal, so only the first matching element counts.
    struct Walker : pugi::xml_tree_walker
    {
        const QStringList *names = nullptr;
        QString found;
        bool for_each(pugi::xml_node &node) override
        {
            if (node.type() != pugi::node_element) {
                return true;
            }
            QString name = QString::fromUtf8(node.name());
            // Drops any namespace prefix: "a:Numero" has ':' at index 1 and becomes "Numero". A
            // name with no colon gives lastIndexOf -1, so mid(0) keeps the whole name.
            name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
            for (const QString &wanted : *names) {
                if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
                    // child_value is the element's own text. If the first matching element is
                    // empty, the result is empty and later matches are never read.
                    found = QString::fromUtf8(node.child_value()).trimmed();
                    return false;
                }
            }
            return true;
        }
    } walker;
    walker.names = &names;
    document.traverse(walker);
    return walker.found;
}

} // namespace

PosVendedorScreenState::PosVendedorScreenState(QObject *parent)
    : QObject(parent)
    , m_taxIds(new EntityTaxIdService(this))
    , m_productSearch(new ClassicArticleSearchState(this))
{
    // Every key from fieldNames exists from the start. setField refuses keys that are not in the
    // map, so only these keys can be edited from outside.
    for (const QString &key : fieldNames()) {
        m_form.insert(key, QString());
    }
    m_form.insert(QStringLiteral("country"), QStringLiteral("PT"));
    m_form.insert(QStringLiteral("activity"), QStringLiteral("00"));
    m_form.insert(QStringLiteral("color"), QStringLiteral("Green"));
    m_form.insert(QStringLiteral("type"), QStringLiteral("C"));

    // Each start() on a single-shot timer restarts its countdown, so the callback fires once, only
    // after the input has been still for the whole interval.
    for (QTimer *timer : {&m_customerTimer, &m_productTimer, &m_vatTimer}) {
        timer->setSingleShot(true);
    }
    m_customerTimer.setInterval(customerSearchDelayMs);
    m_productTimer.setInterval(productSearchDelayMs);
    m_vatTimer.setInterval(vatLookupDelayMs);
    connect(&m_customerTimer, &QTimer::timeout, this, [this] { searchCustomers(); });
    connect(&m_productTimer, &QTimer::timeout, this, [this] { submitProductSearch(); });
    connect(&m_vatTimer, &QTimer::timeout, this, [this] { lookupByVat(); });

    connect(m_productSearch, &ClassicArticleSearchState::resultsChanged, this,
            &PosVendedorScreenState::productsChanged);
    // busy depends on the product search as well. When that search stops, productSearchFinished
    // decides whether an empty result should be reported as a failure.
    connect(m_productSearch, &ClassicArticleSearchState::searchingChanged, this, [this] {
        emit busyChanged();
        if (!m_productSearch->searching()) {
            productSearchFinished();
        }
    });
}

PosVendedorScreenState::~PosVendedorScreenState()
{
    // Stops any pending delayed search so that none fires while the object is being torn down.
    m_customerTimer.stop();
    m_productTimer.stop();
    m_vatTimer.stop();
}

bool PosVendedorScreenState::canUseVendedor(const QString &nivel, const QString &posAccess,
                                            const QString &vendedorAccess)
{
    // Any session with POS access enabled is refused here, whatever its level.
    if (PosAccessPolicy::enabled(posAccess)) {
        return false;
    }
    bool ok = false;
    // The level must parse as an integer after trimming. For example, "" or "x" is refused, "1" is
    // allowed, and "2" is allowed only when vendedorAccess is enabled.
    const int level = nivel.trimmed().toInt(&ok);
    if (!ok) {
        return false;
    }
    return level == 0 || level == 1 || (level == 2 && PosAccessPolicy::enabled(vendedorAccess));
}

QString PosVendedorScreenState::sectionName(VendorSection section)
{
    switch (section) {
    case VendorSection::menu:
        return QStringLiteral("menu");
    case VendorSection::criarEntidade:
        return QStringLiteral("criarEntidade");
    case VendorSection::pesquisarEntidade:
        return QStringLiteral("pesquisarEntidade");
    case VendorSection::encomenda:
        return QStringLiteral("encomenda");
    case VendorSection::historico:
        return QStringLiteral("historico");
    }
    // Reached only for a value outside the enum, which falls back to the menu.
    return QStringLiteral("menu");
}

const QStringList &PosVendedorScreenState::fieldNames()
{
    // The order of these keys is the order used when the form is first built and whenever it is
    // cleared.
    static const QStringList names{QStringLiteral("code"),
                                   QStringLiteral("name"),
                                   QStringLiteral("alias"),
                                   QStringLiteral("vat"),
                                   QStringLiteral("country"),
                                   QStringLiteral("activity"),
                                   QStringLiteral("color"),
                                   QStringLiteral("type"),
                                   QStringLiteral("address"),
                                   QStringLiteral("number"),
                                   QStringLiteral("locality"),
                                   QStringLiteral("stateCode"),
                                   QStringLiteral("stateText"),
                                   QStringLiteral("cityCode"),
                                   QStringLiteral("cityText"),
                                   QStringLiteral("zipCode"),
                                   QStringLiteral("zipDescription"),
                                   QStringLiteral("contact"),
                                   QStringLiteral("phone"),
                                   QStringLiteral("mobile"),
                                   QStringLiteral("email"),
                                   QStringLiteral("notes"),
                                   QStringLiteral("stateRegistration"),
                                   QStringLiteral("municipalRegistration")};
    return names;
}

void PosVendedorScreenState::setSession(const GlobalData &session)
{
    // An identical session is ignored, so views and the product search are not reset without need.
    if (session == m_session) {
        return;
    }
    m_session = session;
    m_productSearch->setSession(session);
    emit sessionChanged();
}

bool PosVendedorScreenState::canUse() const
{
    return canUseVendedor(m_session.nivel, m_session.posAccess, m_session.vendedorAccess);
}

bool PosVendedorScreenState::hasCustomer() const
{
    const QString code = m_selectedCode.trimmed();
    // The code "0" is what newClient stores for a customer not yet saved, so it counts as having
    // no customer, just like an empty code.
    return !code.isEmpty() && code != QLatin1String("0");
}

bool PosVendedorScreenState::brazil() const
{
    const QString country = field(QStringLiteral("country")).trimmed().toUpper();
    // Three spellings are accepted, compared after trimming and upper-casing, so " brasil "
    // matches.
    return country == QLatin1String("BR") || country == QLatin1String("BRA") || country == QLatin1String("BRASIL");
}

QString PosVendedorScreenState::companyCountry() const
{
    const QString country = m_session.pais.trimmed().toUpper();
    // A session with no country is treated as Portugal.
    return country.isEmpty() ? QStringLiteral("PT") : country;
}

const QList<VendorLookup> &PosVendedorScreenState::lookupList(VendorLookupKind kind) const
{
    switch (kind) {
    case VendorLookupKind::countries:
        return m_countries;
    case VendorLookupKind::activities:
        return m_activities;
    case VendorLookupKind::states:
        return m_states;
    case VendorLookupKind::cities:
        return m_cities;
    }
    // Reached only for a value outside the enum.
    return m_countries;
}

QVariantMap PosVendedorScreenState::lookupFields() const
{
    // For each lookup, options are only the entries that VendorReader::offered keeps. index is the
    // position of the exact field code among those options, or -1 if it is not there. text is the
    // description of the trimmed code from the full list. readOnly is true when nothing is
    // offered.
    auto describe = [this](const QList<VendorLookup> &all, const QString &codeKey) {
        const QString code = field(codeKey);
        const QList<VendorLookup> offered = VendorReader::offered(all);
        int index = -1;
        for (int i = 0; i < offered.size(); ++i) {
            if (offered[i].code == code) {
                index = i;
                break;
            }
        }
        QString text;
        for (const VendorLookup &item : all) {
            if (item.code.trimmed() == code.trimmed() && !code.trimmed().isEmpty()) {
                text = item.description;
                break;
            }
        }
        return QVariantMap{{QStringLiteral("options"), lookupOptions(offered)},
                           {QStringLiteral("index"), index},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("readOnly"), offered.isEmpty()}};
    };
    QVariantMap state = describe(m_states, QStringLiteral("stateCode"));
    // When no state entry matches the code, the text typed or read for the state is shown instead.
    // For example, an empty stateCode with stateText "Minas" shows "Minas".
    if (state.value(QStringLiteral("text")).toString().isEmpty()) {
        state.insert(QStringLiteral("text"), field(QStringLiteral("stateText")));
    }
    QVariantMap city = describe(m_cities, QStringLiteral("cityCode"));
    if (city.value(QStringLiteral("text")).toString().isEmpty()) {
        city.insert(QStringLiteral("text"), field(QStringLiteral("cityText")));
    }
    return {{QStringLiteral("country"), describe(m_countries, QStringLiteral("country"))},
            {QStringLiteral("activity"), describe(m_activities, QStringLiteral("activity"))},
            {QStringLiteral("state"), state},
            {QStringLiteral("city"), city}};
}

QVariantList PosVendedorScreenState::colorOptions()
{
    QVariantList out;
    // Order and wire spelling come from EntityColors. textKey lets the view translate the colour
    // name.
    for (const EntityColor color : EntityColors::salespersonOrder()) {
        const EntityColorInfo &info = EntityColors::info(color);
        out.append(QVariantMap{{QStringLiteral("code"), QString::fromLatin1(info.wireValue)},
                               {QStringLiteral("textKey"), QString::fromLatin1(info.textKey)}});
    }
    return out;
}

bool PosVendedorScreenState::productSearching() const
{
    return m_productSearch->searching();
}

QVariantList PosVendedorScreenState::products() const
{
    // Results stay hidden until submitProductSearch accepts a query. They are capped at
    // maxProducts, which addProductTask also uses as its upper bound on the index.
    if (!m_productsShown) {
        return {};
    }
    return m_productSearch->results().mid(0, VendorReader::maxProducts);
}

QVariantList PosVendedorScreenState::customersValue() const
{
    QVariantList out;
    for (const VendorEntity &customer : m_customers) {
        // detail joins code and number: entity "C001" with vat "123" gives "C001 · 123".
        out.append(QVariantMap{{QStringLiteral("entity"), customer.entity},
                               {QStringLiteral("name"), customer.name},
                               {QStringLiteral("vat"), customer.vat},
                               {QStringLiteral("detail"), customer.entity + QStringLiteral(" · ") + customer.vat}});
    }
    return out;
}

QVariantList PosVendedorScreenState::addressesValue() const
{
    QVariantList out;
    for (const VendorAddress &address : m_addresses) {
        out.append(QVariantMap{
            {QStringLiteral("code"), address.code},
            {QStringLiteral("description"), address.description.isEmpty() ? address.code : address.description}});
    }
    return out;
}

QVariantList PosVendedorScreenState::linesValue() const
{
    QVariantList out;
    for (const VendorLine &line : m_lines) {
        out.append(QVariantMap{{QStringLiteral("code"), line.code},
                               {QStringLiteral("description"), line.description},
                               {QStringLiteral("detail"),
                                line.quantity + QLatin1Char(' ') + line.unit + QStringLiteral(" · ") + line.price}});
    }
    return out;
}

void PosVendedorScreenState::setQuantity(const QString &value)
{
    // Each order setter emits only when the value really changes.
    if (value != m_quantity) {
        m_quantity = value;
        emit orderChanged();
    }
}

void PosVendedorScreenState::setPrice(const QString &value)
{
    if (value != m_price) {
        m_price = value;
        emit orderChanged();
    }
}

void PosVendedorScreenState::setDiscount(const QString &value)
{
    if (value != m_discount) {
        m_discount = value;
        emit orderChanged();
    }
}

void PosVendedorScreenState::setUnit(const QString &value)
{
    if (value != m_unit) {
        m_unit = value;
        emit orderChanged();
    }
}

void PosVendedorScreenState::setSection(VendorSection section)
{
    if (section != m_section) {
        m_section = section;
        emit sectionChanged();
    }
}

void PosVendedorScreenState::setNotice(const QString &text)
{
    if (text != m_notice) {
        m_notice = text;
        emit noticeChanged();
    }
}

void PosVendedorScreenState::setFieldValue(const QString &key, const QString &value)
{
    // Unknown keys are inserted too; the check for unknown keys is in setField. lookupsChanged is
    // emitted as well because lookupFields reads codes and texts from the form.
    if (m_form.value(key).toString() != value) {
        m_form.insert(key, value);
        emit formChanged();
        emit lookupsChanged();
    }
}

void PosVendedorScreenState::setBusy(bool &flag, bool value)
{
    // Takes a reference to one of the busy flags. Any flag change emits both busyChanged and
    // vatChanged.
    if (flag != value) {
        flag = value;
        emit busyChanged();
        emit vatChanged();
    }
}

void PosVendedorScreenState::setSelected(const QString &code, const QString &name)
{
    m_selectedCode = code;
    m_selectedName = name;
    // The product search is scoped to the customer only when one is really chosen; "0" or an empty
    // code clears the scope. This setter has no equality check and always emits.
    m_productSearch->setEntityCode(hasCustomer() ? code : QString());
    emit customerChanged();
}

void PosVendedorScreenState::setLookupList(VendorLookupKind kind, QList<VendorLookup> list)
{
    switch (kind) {
    case VendorLookupKind::countries:
        m_countries = std::move(list);
        break;
    case VendorLookupKind::activities:
        m_activities = std::move(list);
        break;
    case VendorLookupKind::states:
        m_states = std::move(list);
        break;
    case VendorLookupKind::cities:
        m_cities = std::move(list);
        break;
    }
    emit lookupsChanged();
}

void PosVendedorScreenState::setAddresses(QList<VendorAddress> list)
{
    m_addresses = std::move(list);
    // The first address is picked on its own. An empty list leaves no address selected, and then
    // addProductTask and closeRequestTask refuse to run.
    m_selectedAddress = m_addresses.isEmpty() ? QString() : m_addresses.first().code;
    emit addressesChanged();
}

// Sections ---------------------------------------------------------------------------------------

void PosVendedorScreenState::start()
{
    // A country from the session overrides the default before the lookups load. loadLookups is not
    // awaited here.
    if (!m_session.pais.trimmed().isEmpty()) {
        setFieldValue(QStringLiteral("country"), m_session.pais.trimmed());
    }
    loadLookups();
}

void PosVendedorScreenState::showMenu()
{
    setSection(VendorSection::menu);
}

void PosVendedorScreenState::back()
{
    setNotice(QString());
    // From the order the way back leads to the customer form; from any other section it leads to
    // the menu.
    setSection(m_section == VendorSection::encomenda ? VendorSection::criarEntidade : VendorSection::menu);
}

void PosVendedorScreenState::openSearch()
{
    setSection(VendorSection::pesquisarEntidade);
}

void PosVendedorScreenState::openHistory()
{
    setSection(VendorSection::historico);
}

void PosVendedorScreenState::openOrder()
{
    // The notice is cleared directly and the signal emitted by hand, even when it was already
    // empty.
    m_closeSummary.clear();
    m_notice.clear();
    emit noticeChanged();
    setSection(VendorSection::encomenda);
}

void PosVendedorScreenState::newClient()
{
    // "0" marks an unsaved customer: hasCustomer is false and the product search loses its scope.
    setSelected(QStringLiteral("0"), QString());
    for (const QString &key : fieldNames()) {
        m_form.insert(key, QString());
    }
    // The country restarts from the company's country, not from whatever the previous customer
    // had.
    m_form.insert(QStringLiteral("country"), companyCountry());
    m_form.insert(QStringLiteral("type"), QStringLiteral("C"));
    m_form.insert(QStringLiteral("activity"), QStringLiteral("00"));
    m_form.insert(QStringLiteral("color"), QStringLiteral("Green"));
    emit formChanged();
    m_states.clear();
    m_cities.clear();
    emit lookupsChanged();
    setAddresses({});
    m_lines.clear();
    emit linesChanged();
    m_closeSummary.clear();
    setNotice(ui("vendorNewEntity"));
    emit noticeChanged();
    setSection(VendorSection::criarEntidade);
    // true forces the tax-number state to reset even when the vat text is unchanged, which happens
    // when it was already empty.
    onVatEdited(true);
    loadStates();
}

// Lookups ----------------------------------------------------------------------------------------

QCoro::Task<void> PosVendedorScreenState::loadLookups()
{
    // Needs screen access, and will not start while another lookup load is running.
    if (!canUse() || m_lookupsLoading) {
        co_return;
    }
    // Checked after each await; if the object was destroyed while waiting, the coroutine ends
    // without touching members.
    QPointer<PosVendedorScreenState> self(this);
    setBusy(m_lookupsLoading, true);
    if (field(QStringLiteral("country")).trimmed().isEmpty()) {
        setFieldValue(QStringLiteral("country"), companyCountry());
    }
    // A copy, so both requests use the same session even if setSession changes it midway.
    const GlobalData session = m_session;
    const QString language = PosVendorService::lookupLanguage(session);
    auto countryTask = PosVendorService::readVendorLookup(QStringLiteral("ReadCountry"), session, language, false);
    const std::optional<QString> countries = co_await guarded(std::move(countryTask));
    if (!self) {
        co_return;
    }
    auto activityTask = PosVendorService::readVendorLookup(QStringLiteral("ReadActivity"), session, language, false);
    const std::optional<QString> activities = co_await guarded(std::move(activityTask));
    if (!self) {
        co_return;
    }
    QList<VendorLookup> countryList;
    if (!VendorReader::isFault(countries)) {
        countryList = VendorReader::lookups(VendorLookupKind::countries, *countries);
    }
    // Until refreshCountriesTask has loaded the full list, only the entry for the current country
    // is kept. A form country "pt" keeps the entry with code "PT"; with no match the list is empty
    // and the control is read-only.
    if (!m_allCountriesLoaded) {
        const QString current = field(QStringLiteral("country")).trimmed();
        QList<VendorLookup> only;
        for (const VendorLookup &item : countryList) {
            if (item.code.trimmed().compare(current, Qt::CaseInsensitive) == 0) {
                only.append(item);
            }
        }
        countryList = only;
    }
    setLookupList(VendorLookupKind::countries, countryList);
    setLookupList(VendorLookupKind::activities, VendorReader::isFault(activities)
                                                    ? QList<VendorLookup>()
                                                    : VendorReader::lookups(VendorLookupKind::activities, *activities));
    // The lookup flag is cleared before states start loading, because states have their own busy
    // flag.
    setBusy(m_lookupsLoading, false);
    co_await loadStates();
}

QCoro::Task<void> PosVendedorScreenState::refreshCountriesTask()
{
    if (m_lookupsLoading) {
        co_return;
    }
    QPointer<PosVendedorScreenState> self(this);
    setBusy(m_lookupsLoading, true);
    auto task = PosVendorService::readVendorLookup(QStringLiteral("ReadCountry"), m_session,
                                                   PosVendorService::lookupLanguage(m_session), false);
    const std::optional<QString> answer = co_await guarded(std::move(task));
    if (!self) {
        co_return;
    }
    // Cleared before the result is checked, so a failed refresh can be retried.
    setBusy(m_lookupsLoading, false);
    const QList<VendorLookup> list = VendorReader::isFault(answer)
                                         ? QList<VendorLookup>()
                                         : VendorReader::lookups(VendorLookupKind::countries, *answer);
    // A fault or an empty list leaves m_allCountriesLoaded false and the current list untouched.
    if (list.isEmpty()) {
        emit snackRequested(ui("country") + QStringLiteral(": ") + ui("retry"));
        co_return;
    }
    m_allCountriesLoaded = true;
    setLookupList(VendorLookupKind::countries, list);
    // Reports the count, for example three entries show ": 3" after the country label.
    emit snackRequested(ui("country") + QStringLiteral(": ") + QString::number(list.size()));
}

QCoro::Task<void> PosVendedorScreenState::loadStates()
{
    QPointer<PosVendedorScreenState> self(this);
    const QString country = field(QStringLiteral("country")).trimmed();
    // Each call takes a new run number. Only the latest run may clear m_statesLoading, so an older
    // request that finishes later cannot hide the newer one's progress.
    const quint64 run = ++m_stateLoads;
    // With no country nothing is requested; the increment still marks any older run as superseded.
    if (country.isEmpty()) {
        setLookupList(VendorLookupKind::states, {});
        setLookupList(VendorLookupKind::cities, {});
        setBusy(m_statesLoading, false);
        co_return;
    }
    setBusy(m_statesLoading, true);
    // Both lists are emptied before the request, so stale states or cities never show beside a new
    // country.
    setLookupList(VendorLookupKind::states, {});
    setLookupList(VendorLookupKind::cities, {});
    auto task = PosVendorService::readVendorLookup(QStringLiteral("ReadState"), m_session, country, true);
    const std::optional<QString> answer = co_await guarded(std::move(task));
    // An answer for a country that is no longer in the form is thrown away.
    if (!self || field(QStringLiteral("country")).trimmed() != country) {
        co_return;
    }
    if (run == m_stateLoads) {
        setBusy(m_statesLoading, false);
    }
    if (VendorReader::isFault(answer)) {
        // On a fault the state code is cleared and the states list stays empty.
        setFieldValue(QStringLiteral("stateCode"), QString());
    } else {
        const QList<VendorLookup> states = VendorReader::lookups(VendorLookupKind::states, *answer);
        const QString code = field(QStringLiteral("stateCode")).trimmed();
        // Matches by the stored code, or by the state text when there is no code, against either
        // an entry's code or its description, loosely. A customer read with stateText " Lisboa "
        // gets the code of the entry described "Lisboa".
        const QString wanted = same(code.isEmpty() ? field(QStringLiteral("stateText")) : code);
        for (const VendorLookup &state : states) {
            if (!wanted.isEmpty() && (same(state.code) == wanted || same(state.description) == wanted)) {
                setFieldValue(QStringLiteral("stateCode"), state.code);
                setFieldValue(QStringLiteral("stateText"), state.description);
                break;
            }
        }
        setLookupList(VendorLookupKind::states, states);
    }
    // Cities load only when some state text exists, either matched above or typed; chooseState
    // loads them on its own.
    if (!field(QStringLiteral("stateText")).trimmed().isEmpty()) {
        co_await loadCities();
    }
}

QCoro::Task<void> PosVendedorScreenState::loadCities()
{
    QPointer<PosVendedorScreenState> self(this);
    const QString country = field(QStringLiteral("country")).trimmed();
    const QString code = field(QStringLiteral("stateCode")).trimmed();
    // The state key is the code when present, otherwise the typed text, and it is sent with the
    // city request.
    const QString state = code.isEmpty() ? field(QStringLiteral("stateText")).trimmed() : code;
    const quint64 run = ++m_cityLoads;
    // Only cityCode is cleared here; a city text already in the form is kept.
    if (country.isEmpty() || state.isEmpty()) {
        setLookupList(VendorLookupKind::cities, {});
        setFieldValue(QStringLiteral("cityCode"), QString());
        setBusy(m_citiesLoading, false);
        co_return;
    }
    setBusy(m_citiesLoading, true);
    setLookupList(VendorLookupKind::cities, {});
    auto task = PosVendorService::readVendorLookup(QStringLiteral("ReadCity"), m_session, country, false, state);
    const std::optional<QString> answer = co_await guarded(std::move(task));
    if (!self) {
        co_return;
    }
    // The state key is recomputed after the wait. If the country or state changed meanwhile, the
    // answer is dropped.
    const QString nowCode = field(QStringLiteral("stateCode")).trimmed();
    const QString nowState = nowCode.isEmpty() ? field(QStringLiteral("stateText")).trimmed() : nowCode;
    if (field(QStringLiteral("country")).trimmed() != country || nowState != state) {
        co_return;
    }
    if (run == m_cityLoads) {
        setBusy(m_citiesLoading, false);
    }
    if (VendorReader::isFault(answer)) {
        setFieldValue(QStringLiteral("cityCode"), QString());
        co_return;
    }
    const QList<VendorLookup> cities = VendorReader::lookups(VendorLookupKind::cities, *answer);
    const QString cityCode = field(QStringLiteral("cityCode")).trimmed();
    // Same loose matching as for states: the city code or, without it, the city text against each
    // entry's code or description.
    const QString wanted = same(cityCode.isEmpty() ? field(QStringLiteral("cityText")) : cityCode);
    for (const VendorLookup &city : cities) {
        if (!wanted.isEmpty() && (same(city.code) == wanted || same(city.description) == wanted)) {
            setFieldValue(QStringLiteral("cityCode"), city.code);
            setFieldValue(QStringLiteral("cityText"), city.description);
            break;
        }
    }
    setLookupList(VendorLookupKind::cities, cities);
}

void PosVendedorScreenState::chooseCountry(const QString &code)
{
    // Writes go straight into the map so that only one formChanged is emitted for the whole reset.
    m_form.insert(QStringLiteral("country"), code);
    for (const char *key : {"stateCode", "stateText", "cityCode", "cityText"}) {
        m_form.insert(QString::fromLatin1(key), QString());
    }
    emit formChanged();
    m_states.clear();
    m_cities.clear();
    emit lookupsChanged();
    // vatKey includes the country, so the earlier check no longer applies. validateVat and
    // loadStates start here but are not awaited.
    onVatEdited(true);
    validateVat();
    loadStates();
}

void PosVendedorScreenState::chooseActivity(const QString &code)
{
    setFieldValue(QStringLiteral("activity"), code);
}

void PosVendedorScreenState::chooseState(const QString &code)
{
    // Falls back to the code itself when no entry has it or its description is empty.
    QString description = code;
    for (const VendorLookup &state : m_states) {
        if (state.code == code && !state.description.isEmpty()) {
            description = state.description;
            break;
        }
    }
    m_form.insert(QStringLiteral("stateCode"), code);
    m_form.insert(QStringLiteral("stateText"), description);
    // A new state makes the chosen city meaningless, so both city fields are emptied before the
    // cities reload.
    m_form.insert(QStringLiteral("cityCode"), QString());
    m_form.insert(QStringLiteral("cityText"), QString());
    emit formChanged();
    m_cities.clear();
    emit lookupsChanged();
    loadCities();
}

void PosVendedorScreenState::chooseCity(const QString &code)
{
    // Same fallback as chooseState; choosing a city loads nothing further.
    QString description = code;
    for (const VendorLookup &city : m_cities) {
        if (city.code == code && !city.description.isEmpty()) {
            description = city.description;
            break;
        }
    }
    m_form.insert(QStringLiteral("cityCode"), code);
    m_form.insert(QStringLiteral("cityText"), description);
    emit formChanged();
    emit lookupsChanged();
}

void PosVendedorScreenState::setField(const QString &key, const QString &value)
{
    // Keys outside fieldNames are ignored.
    if (!m_form.contains(key)) {
        return;
    }
    setFieldValue(key, value);
    if (key == QLatin1String("vat")) {
        onVatEdited(false);
    }
}

// Tax number -------------------------------------------------------------------------------------

QString PosVendedorScreenState::vatKey() const
{
    // Country as stored, then ':' and the trimmed number: "PT" and " 123 " give "PT:123".
    return field(QStringLiteral("country")) + QLatin1Char(':') + field(QStringLiteral("vat")).trimmed();
}

void PosVendedorScreenState::clearVatCheck()
{
    m_vatResult.reset();
    m_validatedKey.clear();
    // Also drops the "validating" state of a check still running; that check's result is then
    // discarded because onVatEdited has changed m_vatEdits.
    m_validating = false;
    m_foundName.clear();
}

void PosVendedorScreenState::onVatEdited(bool countryChanged)
{
    const QString text = field(QStringLiteral("vat"));
    // Unchanged text is ignored unless the country changed, so typing that leaves the value the
    // same does not restart anything.
    if (!countryChanged && text == m_lastVatText) {
        return;
    }
    m_lastVatText = text;
    // Bumping both counters makes any lookup or validation still in flight discard its answer.
    ++m_vatEdits;
    ++m_vatLookups;
    m_lookingUp = false;
    clearVatCheck();
    emit vatChanged();
    // The delayed lookup starts only for at least two non-blank characters; shorter text cancels a
    // pending one.
    if (text.trimmed().size() >= 2) {
        m_vatTimer.start();
    } else {
        m_vatTimer.stop();
    }
}

QCoro::Task<void> PosVendedorScreenState::lookupByVat()
{
    const QString text = field(QStringLiteral("vat")).trimmed();
    if (text.size() < 2) {
        co_return;
    }
    QPointer<PosVendedorScreenState> self(this);
    // Any later edit or lookup raises m_vatLookups, and this answer is then dropped.
    const quint64 id = ++m_vatLookups;
    m_lookingUp = true;
    emit vatChanged();
    auto task = PosService::searchEntities(m_session, text);
    const std::optional<QString> answer = co_await guarded(std::move(task));
    if (!self || id != m_vatLookups) {
        co_return;
    }
    m_lookingUp = false;
    const QList<VendorEntity> found =
        VendorReader::isFault(answer) ? QList<VendorEntity>() : VendorReader::customers(*answer);
    const QString country = field(QStringLiteral("country"));
    // Numbers are compared after EntityTaxIdService::normalize for the form's country, so
    // different formatting of the same number still matches.
    const QString wanted = EntityTaxIdService::normalize(country, text);
    QString name;
    for (const VendorEntity &entity : found) {
        if (EntityTaxIdService::normalize(country, entity.vat) == wanted) {
            name = entity.name;
            break;
        }
    }
    // With no exact match, a single search result still names the customer. Two or more results
    // without a match leave the name empty.
    if (name.isEmpty() && found.size() == 1) {
        name = found.first().name;
    }
    m_foundName = name;
    emit vatChanged();
}

QCoro::Task<bool> PosVendedorScreenState::validateVat(bool force)
{
    const QString key = vatKey();
    // A stored result for the same key is reused unless force is set. Only invalid and
    // notRegistered count as failures, so an unavailable service still passes.
    if (!force && key == m_validatedKey && m_vatResult) {
        const EntityTaxIdStatus status = m_vatResult->status;
        co_return status != EntityTaxIdStatus::invalid &&status != EntityTaxIdStatus::notRegistered;
    }
    // A check already running for the same number is shared by the tax-number service.
    QPointer<PosVendedorScreenState> self(this);
    const quint64 edits = m_vatEdits;
    const QString country = field(QStringLiteral("country"));
    const QString number = field(QStringLiteral("vat")).trimmed();
    // An empty number is still sent to validate, but the "validating" hint is not shown for it.
    if (!number.isEmpty()) {
        m_validating = true;
        emit vatChanged();
    }
    const EntityTaxIdResult result = co_await m_taxIds->validate(country, number);
    if (!self) {
        co_return false;
    }
    // The result is stored only if nothing was edited meanwhile and the key still matches. The
    // return value below reflects this result either way, so a caller gets the answer for the
    // number it checked.
    if (edits == m_vatEdits && key == vatKey()) {
        m_vatResult = result;
        m_validatedKey = key;
        m_validating = false;
        if (result.status == EntityTaxIdStatus::checked) {
            // A confirmed number fills only the name and address fields that are still empty;
            // anything the operator typed is kept.
            if (field(QStringLiteral("name")).trimmed().isEmpty() && !result.name.trimmed().isEmpty()) {
                setFieldValue(QStringLiteral("name"), result.name.trimmed());
            }
            if (field(QStringLiteral("address")).trimmed().isEmpty() && !result.address.trimmed().isEmpty()) {
                setFieldValue(QStringLiteral("address"), result.address.trimmed());
            }
        }
        emit vatChanged();
    }
    co_return result.status != EntityTaxIdStatus::invalid &&result.status != EntityTaxIdStatus::notRegistered;
}

void PosVendedorScreenState::vatFocusLost()
{
    if (m_section == VendorSection::criarEntidade) {
        validateVat();
    }
}

QString PosVendedorScreenState::vatHelper() const
{
    // Priority for the hint: a check or lookup in progress, then a found customer name, then the
    // stored status.
    if (m_validating || m_lookingUp) {
        return ui("validatingTaxId");
    }
    if (!m_foundName.isEmpty()) {
        return ui("customer") + QStringLiteral(": ") + m_foundName;
    }
    if (!m_vatResult) {
        return {};
    }
    switch (m_vatResult->status) {
    case EntityTaxIdStatus::checked:
        return ui("taxIdValidated");
    case EntityTaxIdStatus::notRegistered:
        // "VIES: " is a fixed prefix for statuses that came from that check.
        return QStringLiteral("VIES: ") + ui("noResults");
    case EntityTaxIdStatus::unavailable:
        return QStringLiteral("VIES: ") + PosText::current().connectionError();
    default:
        return {};
    }
}

QString PosVendedorScreenState::vatError() const
{
    if (!m_vatResult) {
        return {};
    }
    if (m_vatResult->status == EntityTaxIdStatus::invalid) {
        return ui("taxIdInvalid");
    }
    if (m_vatResult->status == EntityTaxIdStatus::notRegistered) {
        return ui("taxIdNotValidated");
    }
    return {};
}

bool PosVendedorScreenState::vatRetry() const
{
    return m_vatResult && m_vatResult->status == EntityTaxIdStatus::unavailable;
}

bool PosVendedorScreenState::canSave() const
{
    // notRegistered does not disable saving here, but saveClientTask refuses it after its forced
    // check.
    return !m_saving && !m_validating && !(m_vatResult && m_vatResult->status == EntityTaxIdStatus::invalid);
}

// Customers --------------------------------------------------------------------------------------

void PosVendedorScreenState::setSearchQuery(const QString &text)
{
    m_searchQuery = text;
    // Each keystroke restarts the delay, so only the final text is searched.
    m_customerTimer.start();
}

void PosVendedorScreenState::submitSearch()
{
    // Stops the timer so the same search is not run a second time when it fires.
    m_customerTimer.stop();
    searchCustomers();
}

QCoro::Task<void> PosVendedorScreenState::searchCustomers()
{
    const QString query = m_searchQuery.trimmed();
    // Queries of three characters or fewer clear the list: "abc" clears it, "abcd" searches. The
    // increment discards any search still in flight.
    if (query.size() <= 3) {
        ++m_customerSearches;
        m_runningQuery.clear();
        m_customers.clear();
        emit customersChanged();
        setBusy(m_customerSearching, false);
        co_return;
    }
    // The same query, compared loosely, is not sent again while it is still running.
    if (m_customerSearching && same(query) == m_runningQuery) {
        co_return;
    }
    QPointer<PosVendedorScreenState> self(this);
    const quint64 id = ++m_customerSearches;
    m_runningQuery = same(query);
    setBusy(m_customerSearching, true);
    auto task = PosService::searchEntities(m_session, query);
    const std::optional<QString> answer = co_await guarded(std::move(task));
    if (!self || id != m_customerSearches) {
        co_return;
    }
    m_runningQuery.clear();
    setBusy(m_customerSearching, false);
    if (VendorReader::isFault(answer)) {
        m_customers.clear();
        setNotice(ui("vendorCustomerSearchFailed"));
    } else {
        m_customers = VendorReader::customers(*answer);
    }
    emit customersChanged();
}

QCoro::Task<void> PosVendedorScreenState::selectClientTask(int index)
{
    if (index < 0 || index >= m_customers.size()) {
        co_return;
    }
    QPointer<PosVendedorScreenState> self(this);
    const VendorEntity chosen = m_customers.at(index);
    setNotice(ui("vendorLoadingCustomer", {{QStringLiteral("name"), chosen.name}}));
    auto task = PosService::readEntityDetail(m_session, chosen.entity);
    const std::optional<QString> answer = co_await guarded(std::move(task));
    if (!self) {
        co_return;
    }
    if (VendorReader::isFault(answer)) {
        setNotice(ui("vendorCustomerLoadFailed"));
        co_return;
    }
    const QList<VendorEntity> records = VendorReader::customers(*answer);
    if (records.isEmpty()) {
        setNotice(ui("vendorCustomerMissing"));
        co_return;
    }
    VendorEntity record = records.first();
    // Prefers the detail record with the chosen entity code and falls back to the first record.
    for (const VendorEntity &candidate : records) {
        if (candidate.entity == chosen.entity) {
            record = candidate;
            break;
        }
    }
    const VendorEntity merged = chosen.mergedWith(record);
    // An empty country on the record keeps the form's current country.
    const QString country = merged.country.trimmed().isEmpty() ? field(QStringLiteral("country")) : merged.country;
    const bool portuguese = EntityTaxIdService::countryCode(country) == QLatin1String("PT");
    const bool noVat = merged.vat.trimmed().isEmpty();
    // A Portuguese customer without a number gets this fixed number, and their name is later shown
    // as the found customer.
    const QString vat = noVat && portuguese ? QStringLiteral("999999990") : merged.vat;

    m_form.insert(QStringLiteral("code"), merged.entity);
    m_form.insert(QStringLiteral("name"), merged.name);
    m_form.insert(QStringLiteral("alias"), merged.alias);
    m_form.insert(QStringLiteral("vat"), vat);
    if (!country.trimmed().isEmpty()) {
        m_form.insert(QStringLiteral("country"), country);
    }
    if (!merged.activity.trimmed().isEmpty()) {
        m_form.insert(QStringLiteral("activity"), merged.activity);
    }
    // The colour as given, in the spelling of the colour list when it is one of them.
    const std::optional<EntityColor> color = EntityColors::fromWire(merged.color);
    m_form.insert(QStringLiteral("color"),
                  color ? QString::fromLatin1(EntityColors::info(*color).wireValue) : merged.color);
    m_form.insert(QStringLiteral("address"), merged.address);
    m_form.insert(QStringLiteral("number"), merged.number);
    m_form.insert(QStringLiteral("locality"), merged.locality);
    // Codes are cleared and only the texts are filled, so loadStates and loadCities below can
    // match those texts back to codes.
    m_form.insert(QStringLiteral("stateCode"), QString());
    m_form.insert(QStringLiteral("stateText"), merged.state);
    m_form.insert(QStringLiteral("cityCode"), QString());
    m_form.insert(QStringLiteral("cityText"), merged.city);
    m_form.insert(QStringLiteral("zipCode"), merged.zipCode);
    m_form.insert(QStringLiteral("zipDescription"), merged.zipDescription);
    m_form.insert(QStringLiteral("contact"), merged.contact);
    m_form.insert(QStringLiteral("phone"), merged.phone);
    m_form.insert(QStringLiteral("mobile"), merged.mobile);
    m_form.insert(QStringLiteral("email"), merged.email);
    m_form.insert(QStringLiteral("notes"), merged.notes);
    emit formChanged();
    emit lookupsChanged();
    setSelected(merged.entity, merged.name);

    m_customers.clear();
    emit customersChanged();
    // The previous customer's products, search text, lines and summary are all reset.
    m_productsShown = false;
    m_productSearch->setText(QString());
    emit productsChanged();
    m_lines.clear();
    emit linesChanged();
    m_closeSummary.clear();
    setNotice(ui("vendorCustomerEditable"));
    emit noticeChanged();
    setSection(VendorSection::criarEntidade);

    // Resets the check and starts the delayed lookup for the new number. The name set just below
    // holds only until that lookup replaces it.
    onVatEdited(true);
    if (noVat && portuguese && !merged.name.trimmed().isEmpty()) {
        m_foundName = merged.name;
        emit vatChanged();
    }
    // States load in the background while the addresses are awaited.
    loadStates();
    co_await readAddresses();
}

QCoro::Task<void> PosVendedorScreenState::readAddresses()
{
    QPointer<PosVendedorScreenState> self(this);
    const QString code = m_selectedCode;
    auto task = PosVendorService::readEntityAddresses(m_session, code);
    const std::optional<QString> answer = co_await guarded(std::move(task));
    // Dropped if another customer was selected while waiting.
    if (!self || code != m_selectedCode) {
        co_return;
    }
    // A fault gives an empty list, which leaves no address selected.
    setAddresses(VendorReader::isFault(answer) ? QList<VendorAddress>() : VendorReader::addresses(*answer));
}

void PosVendedorScreenState::selectAddress(const QString &code)
{
    if (code != m_selectedAddress) {
        m_selectedAddress = code;
        emit addressesChanged();
    }
}

QCoro::Task<void> PosVendedorScreenState::saveClientTask()
{
    if (m_saving) {
        co_return;
    }
    QPointer<PosVendedorScreenState> self(this);
    // Always checks the number anew, ignoring any cached result.
    const bool valid = co_await validateVat(true);
    if (!self) {
        co_return;
    }
    if (!valid) {
        setNotice(ui("taxIdInvalid"));
        co_return;
    }
    if (field(QStringLiteral("name")).trimmed().isEmpty()) {
        setNotice(ui("enterCustomerName"));
        co_return;
    }
    // Checked again because another save may have started while the validation was awaited.
    if (m_saving) {
        co_return;
    }
    setBusy(m_saving, true);
    setNotice(ui("savingCustomer"));
    VendorEntityCard card;
    card.code = field(QStringLiteral("code"));
    card.country = field(QStringLiteral("country"));
    card.name = field(QStringLiteral("name"));
    card.alias = field(QStringLiteral("alias"));
    card.activity = field(QStringLiteral("activity"));
    card.vat = field(QStringLiteral("vat"));
    card.address = field(QStringLiteral("address"));
    card.number = field(QStringLiteral("number"));
    card.locality = field(QStringLiteral("locality"));
    const QString stateCode = field(QStringLiteral("stateCode")).trimmed();
    // The state is sent as its code when known, otherwise as the typed text; the city is handled
    // the same way below.
    card.state = stateCode.isEmpty() ? field(QStringLiteral("stateText")) : stateCode;
    const QString cityCode = field(QStringLiteral("cityCode")).trimmed();
    card.city = cityCode.isEmpty() ? field(QStringLiteral("cityText")) : cityCode;
    card.zipCode = field(QStringLiteral("zipCode"));
    card.zipDescription = field(QStringLiteral("zipDescription"));
    card.contact = field(QStringLiteral("contact"));
    card.phone = field(QStringLiteral("phone"));
    card.mobile = field(QStringLiteral("mobile"));
    card.email = field(QStringLiteral("email"));
    card.notes = field(QStringLiteral("notes"));
    card.stateRegistration = field(QStringLiteral("stateRegistration"));
    card.municipalRegistration = field(QStringLiteral("municipalRegistration"));
    card.color = field(QStringLiteral("color"));
    std::optional<QString> answer;
    try {
        answer = co_await PosVendorService::saveEntity(m_session, card);
    } catch (const PosError &) {
        // Any PosError from the save becomes an empty answer, as guarded would make it.
        answer.reset();
    }
    if (!self) {
        co_return;
    }
    setBusy(m_saving, false);
    if (VendorReader::isFault(answer)) {
        setNotice(ui("customerSaveFailed"));
        co_return;
    }
    // The saved code is read from the first element named in this list; its prefix and case are
    // ignored.
    const QString code =
        firstElementText(*answer, {QStringLiteral("Entidade"), QStringLiteral("Entity"), QStringLiteral("Numero")});
    if (!code.isEmpty()) {
        setFieldValue(QStringLiteral("code"), code);
    }
    // Without a returned code the previous selection stays. For a new customer that is "0", so
    // hasCustomer stays false and no addresses are read.
    setSelected(code.isEmpty() ? m_selectedCode : code, card.name);
    setNotice(ui("customerSaved"));
    // Searches again by number, or by name when there is no number, so the list shows the saved
    // record; the search is not awaited.
    m_searchQuery = card.vat.trimmed().isEmpty() ? card.name : card.vat;
    searchCustomers();
    // The order needs one of the customer's addresses: a new customer's own one is read back now.
    if (hasCustomer()) {
        co_await readAddresses();
    }
}

// Order ------------------------------------------------------------------------------------------

void PosVendedorScreenState::setProductQuery(const QString &text)
{
    m_productSearch->setText(text);
    // Each change restarts the delay before the search is submitted.
    m_productTimer.start();
}

void PosVendedorScreenState::submitProductSearch()
{
    m_productTimer.stop();
    const QString query = m_productSearch->text().trimmed();
    // A search needs at least four characters and a real customer; otherwise results are hidden.
    if (query.size() < 4 || !hasCustomer()) {
        m_productsShown = false;
        const QString kept = m_productSearch->text();
        // A blank search cancels the one on its way and empties the results.
        m_productSearch->setText(QString());
        m_productSearch->search();
        // Puts the operator's text back after the blank search, so the field does not empty.
        m_productSearch->setText(kept);
        emit productsChanged();
        return;
    }
    m_productsShown = true;
    m_productSearch->search();
    emit productsChanged();
}

void PosVendedorScreenState::productSearchFinished()
{
    // Acts only for a shown search that came back empty.
    if (!m_productsShown || !m_productSearch->results().isEmpty()) {
        return;
    }
    const QString message = m_productSearch->message();
    // "no products" and "search required" messages are normal outcomes; any other message counts
    // as a failed search.
    if (!message.isEmpty() && message != ui("noProductsFound") && message != ui("articleSearchRequired")) {
        setNotice(ui("vendorProductSearchFailed"));
    }
}

QCoro::Task<void> PosVendedorScreenState::addProductTask(int index)
{
    // The index is bounded by both the product list and the display cap used by products().
    if (m_saving || index < 0 || index >= m_productSearch->products().size() || index >= VendorReader::maxProducts) {
        co_return;
    }
    QPointer<PosVendedorScreenState> self(this);
    const ProdutoPos product = m_productSearch->products().at(index);
    m_productCode = product.code;
    // A comma price becomes a dot price, "3,50" to "3.50". It is set before the customer checks,
    // so the price shows even when the line is refused.
    m_price = QString(product.precoVenda).replace(QLatin1Char(','), QLatin1Char('.'));
    emit orderChanged();
    if (!hasCustomer()) {
        setNotice(ui("vendorChooseCustomer"));
        co_return;
    }
    if (m_selectedAddress.trimmed().isEmpty()) {
        setNotice(ui("vendorChooseAddress"));
        co_return;
    }
    setBusy(m_saving, true);
    setNotice(ui("vendorSavingLine", {{QStringLiteral("description"), product.descricao}}));
    VendorOrderLine line;
    line.entity = m_selectedCode;
    line.address = m_selectedAddress;
    line.product = product.code;
    line.quantity = m_quantity;
    // Uses the entered price, and falls back to the product's own price when the entry is blank.
    line.price = m_price.trimmed().isEmpty() ? product.precoVenda : m_price;
    line.unit = m_unit;
    line.discount = m_discount;
    std::optional<QString> answer;
    try {
        answer = co_await PosVendorService::saveRequest(m_session, line);
    } catch (const PosError &) {
        answer.reset();
    }
    if (!self) {
        co_return;
    }
    setBusy(m_saving, false);
    if (VendorReader::isFault(answer)) {
        setNotice(ui("vendorLineFailed"));
        co_return;
    }
    // A blank unit is listed as "Un".
    const QString unit = line.unit.trimmed().isEmpty() ? QStringLiteral("Un") : line.unit.trimmed();
    m_lines.append({product.code, product.descricao, line.quantity.trimmed(), line.price.trimmed(), unit});
    emit linesChanged();
    setNotice(ui("vendorLineSaved"));
}

QCoro::Task<void> PosVendedorScreenState::closeRequestTask()
{
    // Closing needs a selected address and no other save in progress.
    if (m_saving || m_selectedAddress.trimmed().isEmpty()) {
        co_return;
    }
    QPointer<PosVendedorScreenState> self(this);
    setBusy(m_saving, true);
    setNotice(ui("vendorClosingOrder"));
    std::optional<QString> answer;
    try {
        answer = co_await PosVendorService::closeRequest(m_selectedAddress, m_session, m_selectedCode);
    } catch (const PosError &) {
        answer.reset();
    }
    if (!self) {
        co_return;
    }
    setBusy(m_saving, false);
    if (VendorReader::isFault(answer)) {
        setNotice(ui("vendorCloseFailed"));
        co_return;
    }
    // Only a successful close clears the lines and builds the summary from the answer.
    m_lines.clear();
    emit linesChanged();
    m_closeSummary = VendorReader::closeSummary(*answer, ui("vendorDocumentGenerated"), ui("total"));
    setNotice(ui("vendorOrderClosed"));
    emit noticeChanged();
}

} // namespace pos
