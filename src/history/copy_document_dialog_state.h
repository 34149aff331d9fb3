#pragma once

#include "config/global_data.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

#include <functional>

namespace pos {

// What the operator asks to copy: a document by its type, series and number (texts, trimmed).
struct CopyDocumentRequest
{
    QString documentType;
    QString series;
    QString number;
    bool operator==(const CopyDocumentRequest &) const = default;
};

// The copy-document dialog: the document types (from a loader, with retry), the choice and the two
// fields, and their checks.
class CopyDocumentDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    // {code, description} in the loader's order.
    Q_PROPERTY(QVariantList types READ types NOTIFY changed)
    Q_PROPERTY(QString chosenType READ chosenType WRITE setChosenType NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)

public:
    using DocumentTypes = QList<QPair<QString, QString>>; // code → description
    using Loader = std::function<QCoro::Task<DocumentTypes>()>;

    explicit CopyDocumentDialogState(QObject *parent = nullptr);

    QVariant sessionValue() const { return QVariant::fromValue(m_session); }
    void setSessionValue(const QVariant &value);
    // Replaces the loader (by default the back office's document types for the session).
    void setLoader(Loader loader) { m_loader = std::move(loader); }

    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    QVariantList types() const;
    QString chosenType() const { return m_chosen; }
    void setChosenType(const QString &code);
    bool canCopy() const { return !m_loading && !m_failed && !m_types.isEmpty(); }

    // The checks of the form: an empty text when valid, else the message to show.
    Q_INVOKABLE QString typeProblem() const;
    Q_INVOKABLE static QString seriesProblem(const QString &series);
    Q_INVOKABLE static QString numberProblem(const QString &number);

    // Loads the types (on opening and on retry); a chosen type no longer listed is forgotten.
    Q_INVOKABLE void load() { loadTask(); }
    QCoro::Task<void> loadTask();
    // The request when the form is valid; nothing otherwise.
    std::optional<CopyDocumentRequest> request(const QString &series, const QString &number) const;
    // For the dialog: the request as {documentType, series, number}, or an empty map.
    Q_INVOKABLE QVariantMap requestValue(const QString &series, const QString &number) const;

Q_SIGNALS:
    void changed();

private:
    GlobalData m_session;
    Loader m_loader;
    bool m_loading = false;
    bool m_failed = false;
    DocumentTypes m_types;
    QString m_chosen;
};

} // namespace pos

Q_DECLARE_METATYPE(pos::CopyDocumentRequest)
