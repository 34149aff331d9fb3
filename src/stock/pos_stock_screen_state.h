#pragma once

#include "config/app_config.h"
#include "config/global_data.h"
#include "stock/speech_recognizer.h"
#include "stock/stock_rules.h"
#include "workspace/produto_pos.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace pos {

// The stock screen: inventory counts (booked against entity "0") and entrances from a supplier, one
// SaveStock per article; articles found by text, barcode or a dictated or typed list.
class PosStockScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pos::GlobalData session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool canUseStock READ canUseStock NOTIFY sessionChanged)
    // "inventory" or "entrance".
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString voiceText READ voiceText WRITE setVoiceText NOTIFY voiceTextChanged)
    Q_PROPERTY(QString quantityText READ quantityText WRITE setQuantityText NOTIFY quantityTextChanged)
    Q_PROPERTY(
        QString grossQuantityText READ grossQuantityText WRITE setGrossQuantityText NOTIFY grossQuantityTextChanged)
    Q_PROPERTY(QString supplierText READ supplierText WRITE setSupplierText NOTIFY supplierChanged)
    Q_PROPERTY(QString supplierName READ supplierName NOTIFY supplierChanged)
    // "Un" or "Br".
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY unitChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool speechAvailable READ speechAvailable NOTIFY speechChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY speechChanged)
    // One map per article: the ProdutoPos fields, title, subtitle and stockEnabled.
    Q_PROPERTY(QVariantList products READ products NOTIFY productsChanged)
    // One map per list line: id, quantity, reference, detail, label.
    Q_PROPERTY(QVariantList voiceItems READ voiceItems NOTIFY voiceItemsChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // One map per accessible company: code and label.
    Q_PROPERTY(QVariantList companies READ companies NOTIFY sessionChanged)
    Q_PROPERTY(QString company READ company NOTIFY sessionChanged)

public:
    static constexpr int maxProducts = 80;
    static constexpr int debounceMs = 350;

    explicit PosStockScreenState(QObject *parent = nullptr);
    ~PosStockScreenState() override;

    GlobalData session() const { return m_session; }
    void setSession(const GlobalData &session);
    bool canUseStock() const { return stock::canUseStock(m_session); }
    QString mode() const;
    void setMode(const QString &mode);
    QString searchText() const { return m_searchText; }
    // Each change searches again 350 ms later, for that text.
    void setSearchText(const QString &text);
    QString voiceText() const { return m_voiceText; }
    void setVoiceText(const QString &text);
    QString quantityText() const { return m_quantityText; }
    void setQuantityText(const QString &text);
    QString grossQuantityText() const { return m_grossQuantityText; }
    void setGrossQuantityText(const QString &text);
    QString supplierText() const { return m_supplierText; }
    // Digits only; typing clears the supplier's name.
    void setSupplierText(const QString &text);
    QString supplierName() const { return m_supplierName; }
    QString unit() const { return m_unit; }
    void setUnit(const QString &unit);
    bool searching() const { return m_searching; }
    bool sending() const { return m_sending > 0; }
    bool speechAvailable() const { return m_speechAvailable; }
    bool listening() const;
    QVariantList products() const;
    const QList<ProdutoPos> &productList() const { return m_products; }
    QVariantList voiceItems() const;
    const QList<StockVoiceItem> &voiceItemList() const { return m_voiceItems; }
    QString notice() const { return m_notice; }
    QVariantList companies() const;
    QString company() const { return m_session.empresa; }

    // Loads the configuration and readies speech recognition.
    Q_INVOKABLE void start();
    // The search field was submitted: search at once.
    Q_INVOKABLE void submitSearch();
    Q_INVOKABLE void switchCompany(const QString &code);
    Q_INVOKABLE void chooseSupplier(const QString &entity, const QString &name);
    // Books the article at index of the product list.
    Q_INVOKABLE void sendProduct(int index);
    // The answer to the closing question after an entrance.
    Q_INVOKABLE void answerCloseDocuments(bool close);
    Q_INVOKABLE void addVoiceText(bool clearInput = true);
    Q_INVOKABLE void useVoiceItem(const QString &id);
    Q_INVOKABLE void removeVoiceItem(const QString &id);
    Q_INVOKABLE void clearVoiceItems();
    Q_INVOKABLE void toggleVoice();
    // A code from a scanner (camera or HID) with the quantity to book.
    Q_INVOKABLE void applyBarcodeScan(const QString &code, const QString &quantity);
    // The quantity a scan is booked with (see stock::scanQuantity).
    Q_INVOKABLE QString scanQuantity(const QString &field) const { return stock::scanQuantity(field); }

    QCoro::Task<QList<ProdutoPos>> fetchProducts(QString query);
    QCoro::Task<void> sendProductTask(ProdutoPos product, bool askClose);
    QCoro::Task<void> applyBarcodeScanTask(QString code, QString quantity);

Q_SIGNALS:
    void sessionChanged();
    void modeChanged();
    void searchTextChanged();
    void voiceTextChanged();
    void quantityTextChanged();
    void grossQuantityTextChanged();
    void supplierChanged();
    void unitChanged();
    void searchingChanged();
    void sendingChanged();
    void speechChanged();
    void productsChanged();
    void voiceItemsChanged();
    void noticeChanged();
    // An entrance was booked: ask whether to close the open GRE now.
    void closeDocumentsRequested();

private:
    void setNotice(const QString &notice);
    void setProducts(QList<ProdutoPos> products);
    void setSearching(bool searching);
    void setSearchTextQuietly(const QString &text);
    void searchNow(const QString &query);
    void changeSending(int delta);
    QString companyLabel(const AccessibleCompany &company) const;

    GlobalData m_session;
    PosStockMode m_mode = PosStockMode::inventory;
    QString m_searchText;
    QString m_voiceText;
    QString m_quantityText = QStringLiteral("1");
    QString m_grossQuantityText = QStringLiteral("0");
    QString m_supplierText;
    QString m_supplierName;
    QString m_unit = QStringLiteral("Un");
    bool m_searching = false;
    int m_sending = 0;
    bool m_speechAvailable = false;
    std::optional<AppConfig> m_config;
    std::unique_ptr<SpeechRecognizer> m_speech;
    QList<ProdutoPos> m_products;
    QList<StockVoiceItem> m_voiceItems;
    QString m_notice;
    QTimer m_debounce;
    QString m_pendingQuery;
    quint64 m_searchCounter = 0;
};

} // namespace pos
