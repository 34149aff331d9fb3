/*
 * Holds the state of the stock screen and drives its product searches and stock postings. Typed
 * search text is debounced into fetchProducts, which asks PosStockService and applies the answer
 * only if no newer search has started. sendProductTask checks supplier and quantities and posts
 * one product, and applyBarcodeScanTask chains a search with a send. Voice recognition set up in
 * start() fills a voice text that parseVoiceStock turns into items the operator can pick.
 * Asynchronous tasks hold a QPointer and stop once the object is gone.
 */
#include "stock/pos_stock_screen_state.h"

#include "config/config_service.h"
#include "locale/pos_text.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "stock/pos_stock_service.h"
#include "workspace/classic_article_search_state.h"

#include <QDateTime>
#include <QPointer>

namespace pos {

namespace {

QString ui(const char *key, const QVariantMap &params = {})
{
    return uiText(key, params);
}

bool stockEnabled(const ProdutoPos &product)
{
    return product.hasStockEnabled();
}

} // namespace

PosStockScreenState::PosStockScreenState(QObject *parent)
    : QObject(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    // Searches for the text of the last edit, because setSearchText stores it and restarts the
    // single-shot timer on every change.
    connect(&m_debounce, &QTimer::timeout, this, [this] { searchNow(m_pendingQuery); });
}

PosStockScreenState::~PosStockScreenState()
{
    m_debounce.stop();
    if (m_speech && m_speech->listening()) {
        m_speech->stop();
    }
}

void PosStockScreenState::setSession(const GlobalData &session)
{
    if (session == m_session) {
        return;
    }
    m_session = session;
    Q_EMIT sessionChanged();
}

QString PosStockScreenState::mode() const
{
    return m_mode == PosStockMode::entrance ? QStringLiteral("entrance") : QStringLiteral("inventory");
}

void PosStockScreenState::setMode(const QString &mode)
{
    // Any text other than "entrance" selects inventory.
    const PosStockMode wanted = mode == u"entrance" ? PosStockMode::entrance : PosStockMode::inventory;
    if (wanted != m_mode) {
        m_mode = wanted;
        // Inventory lists only products with stock enabled, so switching to it drops the others
        // already shown; switching to entrance keeps the list.
        if (m_mode == PosStockMode::inventory) {
            QList<ProdutoPos> kept;
            for (const ProdutoPos &product : std::as_const(m_products)) {
                if (stockEnabled(product)) {
                    kept.append(product);
                }
            }
            setProducts(std::move(kept));
        }
        Q_EMIT modeChanged();
    }
    // The notice is cleared even when the mode did not change.
    setNotice(QString());
}

void PosStockScreenState::setSearchText(const QString &text)
{
    if (text == m_searchText) {
        return;
    }
    setSearchTextQuietly(text);
    m_pendingQuery = text;
    // Restarting the timer on each change means only a pause of debounceMs after the last edit
    // triggers a search.
    m_debounce.start();
}

void PosStockScreenState::setSearchTextQuietly(const QString &text)
{
    // Updates the field without arming the debounce; callers that set the text themselves start
    // their own search.
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    Q_EMIT searchTextChanged();
}

void PosStockScreenState::setVoiceText(const QString &text)
{
    if (text == m_voiceText) {
        return;
    }
    m_voiceText = text;
    Q_EMIT voiceTextChanged();
}

void PosStockScreenState::setQuantityText(const QString &text)
{
    if (text == m_quantityText) {
        return;
    }
    m_quantityText = text;
    Q_EMIT quantityTextChanged();
}

void PosStockScreenState::setGrossQuantityText(const QString &text)
{
    if (text == m_grossQuantityText) {
        return;
    }
    m_grossQuantityText = text;
    Q_EMIT grossQuantityTextChanged();
}

void PosStockScreenState::setSupplierText(const QString &text)
{
    // Only ASCII digits are kept; for example "PT 123-4" becomes "1234".
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        }
    }
    // A manual edit drops any chosen supplier name. Nothing happens only when the digits are
    // unchanged and no name was set.
    if (digits == m_supplierText && m_supplierName.isEmpty()) {
        return;
    }
    m_supplierText = digits;
    m_supplierName.clear();
    Q_EMIT supplierChanged();
}

void PosStockScreenState::chooseSupplier(const QString &entity, const QString &name)
{
    QString digits;
    for (const QChar c : entity.trimmed()) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        }
    }
    m_supplierText = digits;
    m_supplierName = name.trimmed();
    Q_EMIT supplierChanged();
}

void PosStockScreenState::setUnit(const QString &unit)
{
    // Anything other than "Br" falls back to "Un".
    const QString wanted = unit == u"Br" ? QStringLiteral("Br") : QStringLiteral("Un");
    if (wanted == m_unit) {
        return;
    }
    m_unit = wanted;
    Q_EMIT unitChanged();
}

bool PosStockScreenState::listening() const
{
    return m_speech && m_speech->listening();
}

QVariantList PosStockScreenState::products() const
{
    // Rows are rebuilt on every read with the current locale texts.
    const PosText texts = PosText::current();
    const QLocale locale = texts.locale().toQLocale();
    QVariantList out;
    for (const ProdutoPos &product : m_products) {
        QVariantMap row = ClassicArticleSearchState::toVariant(product, texts, locale);
        const bool enabled = stockEnabled(product);
        row.insert(QStringLiteral("title"), stock::describe(product));
        row.insert(QStringLiteral("stockEnabled"), enabled);
        row.insert(QStringLiteral("subtitle"),
                   texts.ui(enabled ? QStringLiteral("stockFlagOn") : QStringLiteral("stockFlagOff"),
                            {{QStringLiteral("code"), product.code}}));
        out.append(row);
    }
    return out;
}

QVariantList PosStockScreenState::voiceItems() const
{
    QVariantList out;
    for (const StockVoiceItem &item : m_voiceItems) {
        out.append(QVariantMap{{QStringLiteral("id"), item.id},
                               {QStringLiteral("quantity"), item.quantity},
                               {QStringLiteral("reference"), item.reference},
                               {QStringLiteral("detail"), item.detail},
                               {QStringLiteral("label"), item.label()}});
    }
    return out;
}

QString PosStockScreenState::companyLabel(const AccessibleCompany &company) const
{
    const QString name = company.descricao.trimmed();
    // Code "01" with description "Loja" gives "01 · Loja"; an empty description or one equal to
    // the code gives just the code.
    return name.isEmpty() || name == company.empresa ? company.empresa : company.empresa + QStringLiteral(" · ") + name;
}

QVariantList PosStockScreenState::companies() const
{
    QVariantList out;
    for (const AccessibleCompany &company : m_session.companies) {
        out.append(
            QVariantMap{{QStringLiteral("code"), company.empresa}, {QStringLiteral("label"), companyLabel(company)}});
    }
    return out;
}

void PosStockScreenState::start()
{
    // Until this has run, m_speech is null, listening() is false and toggleVoice reports speech as
    // unavailable.
    m_config = ConfigService::load();
    m_speech = SpeechRecognizer::create();
    m_speechAvailable = m_speech->initialize();
    connect(m_speech.get(), &SpeechRecognizer::listeningChanged, this, &PosStockScreenState::speechChanged);
    connect(m_speech.get(), &SpeechRecognizer::recognized, this, [this](const QString &text, bool final) {
        setVoiceText(text);
        // A final result is added as voice items at once and stays in the voice field.
        if (final) {
            addVoiceText(false);
        }
    });
    Q_EMIT speechChanged();
}

void PosStockScreenState::submitSearch()
{
    // Stopping the pending timer keeps the same query from being sent again when it would have
    // fired.
    m_debounce.stop();
    searchNow(m_searchText);
}

void PosStockScreenState::searchNow(const QString &query)
{
    // The task's result is not used here; it shows its effects through setProducts and setNotice.
    fetchProducts(query);
}

QCoro::Task<QList<ProdutoPos>> PosStockScreenState::fetchProducts(QString query)
{
    // Detects that the object was destroyed while the coroutine waited, since members are used
    // again after each co_await.
    QPointer<PosStockScreenState> self(this);
    const QString trimmed = query.trimmed();
    // Every call takes a new id, including those that return at once, so even a too-short query
    // keeps an older search still in flight from updating the screen.
    const quint64 id = ++m_searchCounter;
    // A query of one character or less after trimming clears the list without asking the service.
    if (trimmed.size() <= 1) {
        setSearching(false);
        setProducts({});
        co_return QList<ProdutoPos>();
    }
    setSearching(true);
    setNotice(QString());
    // The session is copied, so a company switch during the wait does not change this request.
    const GlobalData session = m_session;
    std::optional<QString> body;
    bool failed = false;
    try {
        body = co_await PosStockService::searchProducts(session, trimmed);
    } catch (const PosError &) {
        failed = true;
    }
    if (!self) {
        co_return QList<ProdutoPos>();
    }
    if (id != m_searchCounter) {
        // A newer search answers instead; this one only tells its caller what it found.
        co_return failed || !body ? QList<ProdutoPos>() : stock::parseStockProducts(*body);
    }
    QList<ProdutoPos> products;
    // A failure reported in the answer gives the same notice as a thrown PosError.
    if (!failed && body && !PosStockService::failed(body)) {
        for (const ProdutoPos &product : stock::parseStockProducts(*body)) {
            // The mode is read when the answer arrives, which may differ from when the search
            // started.
            if (m_mode == PosStockMode::inventory && !stockEnabled(product)) {
                continue;
            }
            products.append(product);
            // Stops at maxProducts kept products; skipped ones do not count.
            if (products.size() == maxProducts) {
                break;
            }
        }
        setProducts(products);
        if (products.isEmpty()) {
            setNotice(ui("noProductsFound"));
        }
    } else {
        setProducts({});
        setNotice(ui("productSearchFailed"));
    }
    setSearching(false);
    co_return products;
}

void PosStockScreenState::sendProduct(int index)
{
    if (index < 0 || index >= m_products.size()) {
        return;
    }
    sendProductTask(m_products.at(index), true);
}

QCoro::Task<void> PosStockScreenState::sendProductTask(ProdutoPos product, bool askClose)
{
    QPointer<PosStockScreenState> self(this);
    const QString description = stock::describe(product);
    if (!stockEnabled(product)) {
        setNotice(ui("productNoStock", {{QStringLiteral("product"), description}}));
        co_return;
    }
    const bool entrance = m_mode == PosStockMode::entrance;
    if (entrance && m_supplierText.trimmed().isEmpty()) {
        setNotice(ui("stockSupplierRequired"));
        co_return;
    }
    // When quantityText gives nothing, the quantity defaults to "1" and the gross quantity to "0".
    const QString qty = stock::quantityText(m_quantityText).value_or(QStringLiteral("1"));
    const QString gross = stock::quantityText(m_grossQuantityText).value_or(QStringLiteral("0"));
    if (!(qty.toDouble() > 0.0) && !(gross.toDouble() > 0.0)) {
        setNotice(ui("stockQuantityRequired"));
        co_return;
    }
    // Counts sends in flight so that several can overlap; the count is released once the answer is
    // in.
    changeSending(+1);
    setNotice(ui("stockSending", {{QStringLiteral("product"), description}}));
    const GlobalData session = m_session;
    // Inventory postings use entity "0" and booking type "Stock"; entrances use the supplier
    // number and "Entrance".
    const QString entity = entrance ? m_supplierText.trimmed() : QStringLiteral("0");
    const QString bookingType = entrance ? QStringLiteral("Entrance") : QStringLiteral("Stock");
    const QString unit = m_unit;
    // Captured now, so the close prompt after the answer matches the kind of posting that was
    // sent.
    const PosStockMode mode = m_mode;
    std::optional<QString> answer;
    bool failed = false;
    try {
        answer = co_await PosStockService::saveStock(session, entity, gross, qty, bookingType, product.code, unit);
        failed = PosStockService::failed(answer);
    } catch (const PosError &) {
        failed = true;
    }
    if (!self) {
        co_return;
    }
    changeSending(-1);
    if (failed) {
        setNotice(ui("stockSendFailed", {{QStringLiteral("product"), description}}));
        co_return;
    }
    setNotice(ui("stockSent", {{QStringLiteral("product"), description}}));
    if (askClose) {
        if (mode == PosStockMode::entrance) {
            Q_EMIT closeDocumentsRequested();
        } else {
            setNotice(PosText::current().value(QStringLiteral("inventoryWebCloseAfterSend")));
        }
    }
}

void PosStockScreenState::answerCloseDocuments(bool close)
{
    // No back-office action closes stock documents: the operator closes them in the web back office.
    if (close) {
        setNotice(ui("stockCloseUnavailable"));
    }
}

void PosStockScreenState::addVoiceText(bool clearInput)
{
    // The current time in milliseconds times 1000 is handed to parseVoiceStock as the base for the
    // new items' ids.
    const QString base = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    const QList<StockVoiceItem> items = stock::parseVoiceStock(m_voiceText, base);
    if (items.isEmpty()) {
        setNotice(ui("stockVoiceUnreadable"));
        return;
    }
    m_voiceItems.append(items);
    Q_EMIT voiceItemsChanged();
    setNotice(ui("stockVoiceAdded", {{QStringLiteral("count"), QString::number(items.size())}}));
    // With clearInput false, as from the final speech result, the recognized text stays in the
    // field.
    if (clearInput) {
        setVoiceText(QString());
    }
}

void PosStockScreenState::useVoiceItem(const QString &id)
{
    for (const StockVoiceItem &item : std::as_const(m_voiceItems)) {
        if (item.id != id) {
            continue;
        }
        // Picking an item takes its quantity, sets the gross quantity to zero and searches for its
        // reference directly, without the debounce.
        setQuantityText(item.quantity);
        setGrossQuantityText(QStringLiteral("0"));
        m_debounce.stop();
        setSearchTextQuietly(item.reference);
        setProducts({});
        setNotice(ui("stockSearchingFor", {{QStringLiteral("label"), item.label()}}));
        fetchProducts(item.reference);
        return;
    }
}

void PosStockScreenState::removeVoiceItem(const QString &id)
{
    // Removes every item with that id and signals only when at least one was removed.
    const qsizetype removed = m_voiceItems.removeIf([&id](const StockVoiceItem &item) { return item.id == id; });
    if (removed > 0) {
        Q_EMIT voiceItemsChanged();
    }
}

void PosStockScreenState::clearVoiceItems()
{
    if (m_voiceItems.isEmpty()) {
        return;
    }
    m_voiceItems.clear();
    Q_EMIT voiceItemsChanged();
}

void PosStockScreenState::toggleVoice()
{
    // A running recognition is stopped. Otherwise listening starts in the configured speech
    // locale, or "pt-PT" when no configuration was loaded.
    if (m_speech && m_speech->listening()) {
        m_speech->stop();
        Q_EMIT speechChanged();
        return;
    }
    if (!m_speechAvailable || !m_speech) {
        setNotice(ui("speechUnavailable"));
        return;
    }
    m_speech->listen(m_config ? m_config->speechLocale : QStringLiteral("pt-PT"));
    setNotice(ui("stockListening"));
    Q_EMIT speechChanged();
}

void PosStockScreenState::switchCompany(const QString &code)
{
    for (const AccessibleCompany &company : std::as_const(m_session.companies)) {
        // Only a listed company other than the active one is switched to; an unknown code or the
        // current company does nothing.
        if (company.empresa != code || code == m_session.empresa) {
            continue;
        }
        m_session = m_session.copyWithCompany(company);
        // The supplier is cleared together with the product list when the company changes.
        m_supplierText.clear();
        m_supplierName.clear();
        Q_EMIT supplierChanged();
        Q_EMIT sessionChanged();
        setProducts({});
        // Searches again with the new session when the query is long enough to search.
        if (m_searchText.trimmed().size() > 1) {
            m_debounce.stop();
            fetchProducts(m_searchText);
        }
        // After the search has started (which clears the notice), so that the operator sees it.
        setNotice(ui("activeCompany", {{QStringLiteral("company"), companyLabel(company)}}));
        return;
    }
}

void PosStockScreenState::applyBarcodeScan(const QString &code, const QString &quantity)
{
    applyBarcodeScanTask(code, quantity);
}

QCoro::Task<void> PosStockScreenState::applyBarcodeScanTask(QString code, QString quantity)
{
    QPointer<PosStockScreenState> self(this);
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) {
        co_return;
    }
    setQuantityText(quantity);
    m_debounce.stop();
    // The scanned code is shown without arming the debounce, and the search is awaited because its
    // result decides the next step.
    setSearchTextQuietly(trimmed);
    const QList<ProdutoPos> found = co_await fetchProducts(trimmed);
    if (!self) {
        co_return;
    }
    // Exactly one hit with stock enabled is posted at once, with askClose false, so a scan never
    // raises the close prompt.
    if (found.size() == 1) {
        if (stockEnabled(found.first())) {
            co_await sendProductTask(found.first(), false);
        } else {
            setNotice(ui("productNoStock", {{QStringLiteral("product"), stock::describe(found.first())}}));
        }
    } else if (found.isEmpty()) {
        // Keeps the search-failed notice set by fetchProducts instead of reporting that no product
        // matched.
        if (m_notice != ui("productSearchFailed")) {
            setNotice(ui("barcodeNoProduct"));
        }
    } else {
        setNotice(ui("barcodeMultipleProducts"));
    }
}

void PosStockScreenState::setNotice(const QString &notice)
{
    if (notice == m_notice) {
        return;
    }
    m_notice = notice;
    Q_EMIT noticeChanged();
}

void PosStockScreenState::setProducts(QList<ProdutoPos> products)
{
    // Emits even when the list is unchanged, unlike the other setters.
    m_products = std::move(products);
    Q_EMIT productsChanged();
}

void PosStockScreenState::setSearching(bool searching)
{
    if (searching == m_searching) {
        return;
    }
    m_searching = searching;
    Q_EMIT searchingChanged();
}

void PosStockScreenState::changeSending(int delta)
{
    const bool before = sending();
    // Clamped at zero, and sendingChanged is emitted only when sending() changes value.
    m_sending = std::max(0, m_sending + delta);
    if (before != sending()) {
        Q_EMIT sendingChanged();
    }
}

} // namespace pos
