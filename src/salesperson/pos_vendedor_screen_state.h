/*
 * Declares the state object behind the salesperson screen, exposed to QML as one QObject whose
 * properties expose the current section, the customer card, lookup lists, search results, order
 * lines, busy flags and a notice. Properties are grouped under a few change signals, so one emit
 * refreshes every property that names it. Most Q_INVOKABLE methods are the QML entry points, and
 * several only start a QCoro task of the same name and discard the returned task. Three QTimer
 * members, paired by name with the delay constants, back the customer search, product search and
 * tax-number lookup.
 */
#pragma once

#include "config/global_data.h"
#include "entities/entity_tax_id_service.h"
#include "salesperson/vendor_records.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// Only declared here, because the class refers to it only through the pointer m_productSearch.
class ClassicArticleSearchState;

// Its values are spelled exactly as the strings the section property reports, and menu is where
// m_section starts.
enum class VendorSection { menu, criarEntidade, pesquisarEntidade, encomenda, historico };

// The salesperson screen: one page that switches between the menu, the customer card, the customer
// search, the order and the history. It keeps the card's fields, the lookups, the lines entered in this
// order and a notice line; everything else lives on the back office.
class PosVendedorScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pos::GlobalData session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool canUse READ canUse NOTIFY sessionChanged)
    // "menu", "criarEntidade", "pesquisarEntidade", "encomenda" or "historico".
    Q_PROPERTY(QString section READ sectionName NOTIFY sectionChanged)
    Q_PROPERTY(QString selectedCode READ selectedCode NOTIFY customerChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY customerChanged)
    Q_PROPERTY(bool hasCustomer READ hasCustomer NOTIFY customerChanged)
    // The card's fields by name (see fieldNames()).
    Q_PROPERTY(QVariantMap form READ form NOTIFY formChanged)
    Q_PROPERTY(bool brazil READ brazil NOTIFY formChanged)
    // Per lookup field ("country", "activity", "state", "city"): options (code, description), index of
    // the current code among them (-1), text (the current code's description) and readOnly.
    Q_PROPERTY(QVariantMap lookupFields READ lookupFields NOTIFY lookupsChanged)
    Q_PROPERTY(bool lookupsLoading READ lookupsLoading NOTIFY busyChanged)
    Q_PROPERTY(bool statesLoading READ statesLoading NOTIFY busyChanged)
    Q_PROPERTY(bool citiesLoading READ citiesLoading NOTIFY busyChanged)
    Q_PROPERTY(bool customerSearching READ customerSearching NOTIFY busyChanged)
    Q_PROPERTY(bool productSearching READ productSearching NOTIFY busyChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY busyChanged)
    Q_PROPERTY(bool allCountriesLoaded READ allCountriesLoaded NOTIFY lookupsChanged)
    // The tax number's check.
    Q_PROPERTY(bool validating READ validating NOTIFY vatChanged)
    Q_PROPERTY(QString vatHelper READ vatHelper NOTIFY vatChanged)
    Q_PROPERTY(QString vatError READ vatError NOTIFY vatChanged)
    Q_PROPERTY(bool vatRetry READ vatRetry NOTIFY vatChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY vatChanged)
    Q_PROPERTY(QVariantList customers READ customersValue NOTIFY customersChanged)
    Q_PROPERTY(QVariantList addresses READ addressesValue NOTIFY addressesChanged)
    Q_PROPERTY(QString selectedAddress READ selectedAddress NOTIFY addressesChanged)
    // Rows of ClassicArticleSearchState.results (at most 40).
    Q_PROPERTY(QVariantList products READ products NOTIFY productsChanged)
    Q_PROPERTY(QVariantList lines READ linesValue NOTIFY linesChanged)
    Q_PROPERTY(QString productCode READ productCode NOTIFY orderChanged)
    Q_PROPERTY(QString quantity READ quantity WRITE setQuantity NOTIFY orderChanged)
    Q_PROPERTY(QString price READ price WRITE setPrice NOTIFY orderChanged)
    Q_PROPERTY(QString discount READ discount WRITE setDiscount NOTIFY orderChanged)
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY orderChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(QString closeSummary READ closeSummary NOTIFY noticeChanged)
    // The colours offered (code: the wire value, textKey: the key of its name).
    Q_PROPERTY(QVariantList colorOptions READ colorOptions CONSTANT)

public:
    // Delays in milliseconds, matched by name with the three timers below; the tax-number lookup
    // waits 450 ms against 350 ms for both searches.
    static constexpr int customerSearchDelayMs = 350;
    static constexpr int productSearchDelayMs = 350;
    static constexpr int vatLookupDelayMs = 450;

    explicit PosVendedorScreenState(QObject *parent = nullptr);
    ~PosVendedorScreenState() override;

    // Level 0 or 1, or level 2 with the salesperson flag; never with the POS flag.
    static bool canUseVendedor(const QString &nivel, const QString &posAccess, const QString &vendedorAccess);
    // Turns a section value into its property string; the instance overload below applies it to
    // m_section.
    static QString sectionName(VendorSection section);
    // Returned by reference to a static list, so callers must not keep it past program end; its
    // entries are the keys used in m_form.
    static const QStringList &fieldNames();

    GlobalData session() const { return m_session; }
    // canUse shares sessionChanged, so QML rereads access rights every time the session is
    // replaced.
    void setSession(const GlobalData &session);
    bool canUse() const;
    VendorSection section() const { return m_section; }
    QString sectionName() const { return sectionName(m_section); }
    QString selectedCode() const { return m_selectedCode; }
    QString selectedName() const { return m_selectedName; }
    bool hasCustomer() const;
    QVariantMap form() const { return m_form; }
    // Returns an empty string for a key not yet in m_form, because QVariantMap::value gives an
    // invalid QVariant whose toString() is empty.
    QString field(const QString &key) const { return m_form.value(key).toString(); }
    bool brazil() const;
    QVariantMap lookupFields() const;
    bool lookupsLoading() const { return m_lookupsLoading; }
    bool statesLoading() const { return m_statesLoading; }
    bool citiesLoading() const { return m_citiesLoading; }
    bool customerSearching() const { return m_customerSearching; }
    bool productSearching() const;
    bool saving() const { return m_saving; }
    bool allCountriesLoaded() const { return m_allCountriesLoaded; }
    bool validating() const { return m_validating; }
    QString vatHelper() const;
    QString vatError() const;
    bool vatRetry() const;
    bool canSave() const;
    // The plain list accessors serve C++ callers, while the matching *Value methods convert the
    // same lists to QVariantList for the QML properties.
    const QList<VendorEntity> &customers() const { return m_customers; }
    QVariantList customersValue() const;
    const QList<VendorAddress> &addresses() const { return m_addresses; }
    QVariantList addressesValue() const;
    QString selectedAddress() const { return m_selectedAddress; }
    QVariantList products() const;
    const QList<VendorLine> &lines() const { return m_lines; }
    QVariantList linesValue() const;
    QString productCode() const { return m_productCode; }
    QString quantity() const { return m_quantity; }
    void setQuantity(const QString &value);
    QString price() const { return m_price; }
    void setPrice(const QString &value);
    QString discount() const { return m_discount; }
    void setDiscount(const QString &value);
    QString unit() const { return m_unit; }
    void setUnit(const QString &value);
    QString notice() const { return m_notice; }
    QString closeSummary() const { return m_closeSummary; }
    static QVariantList colorOptions();
    // Returns one of the four lookup lists (countries, activities, states, cities) chosen by kind.
    const QList<VendorLookup> &lookupList(VendorLookupKind kind) const;
    // Returns a copy of the stored result, empty while no check result is held.
    std::optional<EntityTaxIdResult> vatResult() const { return m_vatResult; }

    // Start: the session's country, then the lookups.
    Q_INVOKABLE void start();
    Q_INVOKABLE void showMenu();
    Q_INVOKABLE void back();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void openHistory();
    Q_INVOKABLE void openOrder();
    Q_INVOKABLE void newClient();

    Q_INVOKABLE void setField(const QString &key, const QString &value);
    Q_INVOKABLE void chooseCountry(const QString &code);
    Q_INVOKABLE void chooseActivity(const QString &code);
    Q_INVOKABLE void chooseState(const QString &code);
    Q_INVOKABLE void chooseCity(const QString &code);
    // These wrappers start a coroutine and drop its Task, so QML gets control back before the work
    // finishes and learns the outcome only through the change signals.
    Q_INVOKABLE void refreshCountries() { refreshCountriesTask(); }
    Q_INVOKABLE void reloadLookups() { loadLookups(); }
    Q_INVOKABLE void reloadStates() { loadStates(); }
    Q_INVOKABLE void reloadCities() { loadCities(); }
    Q_INVOKABLE void vatFocusLost();
    // Passes force = true, the only caller shown here that overrides the default.
    Q_INVOKABLE void retryVat() { validateVat(true); }

    Q_INVOKABLE void setSearchQuery(const QString &text);
    Q_INVOKABLE void submitSearch();
    Q_INVOKABLE void selectClient(int index) { selectClientTask(index); }
    Q_INVOKABLE void saveClient() { saveClientTask(); }
    Q_INVOKABLE void selectAddress(const QString &code);

    Q_INVOKABLE void setProductQuery(const QString &text);
    Q_INVOKABLE void submitProductSearch();
    Q_INVOKABLE void addProduct(int index) { addProductTask(index); }
    Q_INVOKABLE void closeOrder() { closeRequestTask(); }

    // The task methods are public so C++ code can co_await them and act once they finish, which
    // the fire-and-forget Q_INVOKABLE wrappers cannot do.
    QCoro::Task<void> loadLookups();
    QCoro::Task<void> refreshCountriesTask();
    QCoro::Task<void> loadStates();
    QCoro::Task<void> loadCities();
    // Yields a bool to an awaiting caller; force defaults to false, so only explicit callers such
    // as retryVat request a forced check.
    QCoro::Task<bool> validateVat(bool force = false);
    QCoro::Task<void> searchCustomers();
    QCoro::Task<void> lookupByVat();
    QCoro::Task<void> selectClientTask(int index);
    QCoro::Task<void> saveClientTask();
    QCoro::Task<void> readAddresses();
    QCoro::Task<void> addProductTask(int index);
    QCoro::Task<void> closeRequestTask();

    // The running debounce timers (tests).
    bool customerSearchPending() const { return m_customerTimer.isActive(); }
    bool productSearchPending() const { return m_productTimer.isActive(); }
    bool vatLookupPending() const { return m_vatTimer.isActive(); }

signals:
    void sessionChanged();
    void sectionChanged();
    void customerChanged();
    void formChanged();
    void lookupsChanged();
    void busyChanged();
    void vatChanged();
    void customersChanged();
    void addressesChanged();
    void productsChanged();
    void linesChanged();
    void orderChanged();
    void noticeChanged();
    // Carries a one-off message for a transient popup, separate from the notice property, which
    // persists until changed.
    void snackRequested(const QString &message);

private:
    QString companyCountry() const;
    QString vatKey() const;
    // The private setters centralise each state change so the matching signal is emitted from one
    // place.
    void setSection(VendorSection section);
    void setNotice(const QString &text);
    void setFieldValue(const QString &key, const QString &value);
    // Takes a reference to one of the loading, searching or saving flags, so a single helper
    // serves every flag that shares busyChanged.
    void setBusy(bool &flag, bool value);
    void setSelected(const QString &code, const QString &name);
    void setLookupList(VendorLookupKind kind, QList<VendorLookup> list);
    void setAddresses(QList<VendorAddress> list);
    void onVatEdited(bool countryChanged);
    void clearVatCheck();
    void productSearchFinished();

    GlobalData m_session;
    VendorSection m_section = VendorSection::menu;
    QString m_selectedCode = QStringLiteral("0");
    QString m_selectedName;
    QVariantMap m_form;
    QList<VendorLookup> m_countries;
    QList<VendorLookup> m_activities;
    QList<VendorLookup> m_states;
    QList<VendorLookup> m_cities;
    QList<VendorEntity> m_customers;
    QList<VendorAddress> m_addresses;
    QString m_selectedAddress;
    QList<VendorLine> m_lines;
    QString m_productCode;
    // Order-entry fields are kept as the text typed, with defaults quantity 1, price 0, discount 0
    // and unit "Un"; their setters back the writable properties.
    QString m_quantity = QStringLiteral("1");
    QString m_price = QStringLiteral("0");
    QString m_discount = QStringLiteral("0");
    QString m_unit = QStringLiteral("Un");
    QString m_notice;
    QString m_closeSummary;

    // Every flag here except m_allCountriesLoaded is read by a property that notifies busyChanged;
    // m_allCountriesLoaded notifies lookupsChanged instead.
    bool m_lookupsLoading = false;
    bool m_statesLoading = false;
    bool m_citiesLoading = false;
    bool m_customerSearching = false;
    bool m_saving = false;
    bool m_allCountriesLoaded = false;

    // The tax number's check.
    std::optional<EntityTaxIdResult> m_vatResult;
    QString m_validatedKey;
    QString m_lastVatText;
    QString m_foundName;
    bool m_validating = false;
    bool m_lookingUp = false;
    // Unsigned 64-bit counters, wide enough that counting one per edit or lookup will not wrap in
    // practice.
    quint64 m_vatEdits = 0;
    quint64 m_vatLookups = 0;

    // m_searchQuery and m_runningQuery are held as separate strings, so the text typed and the
    // text of a search already started can differ.
    QString m_searchQuery;
    QString m_runningQuery;
    // Counters for customer searches and state and city loads, of the same 64-bit width as the
    // tax-number counters.
    quint64 m_customerSearches = 0;
    quint64 m_stateLoads = 0;
    quint64 m_cityLoads = 0;
    bool m_productsShown = false;

    // Held by value, so each timer belongs to this object and is destroyed with it, stopping any
    // pending timeout.
    QTimer m_customerTimer;
    QTimer m_productTimer;
    QTimer m_vatTimer;
    // Both pointers start null; the product search type is only forward-declared here, and the
    // products property reports rows from its results.
    EntityTaxIdService *m_taxIds = nullptr;
    ClassicArticleSearchState *m_productSearch = nullptr;
};

} // namespace pos
