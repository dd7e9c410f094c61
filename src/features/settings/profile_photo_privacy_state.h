#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

// Who may see my profile photo, without widgets: the stored choice (read once), the
// selection and the saving flag. A failed save puts the previous choice back and says why.
// Owned by the profile-photo privacy page.
class ProfilePhotoPrivacyState final : public QObject {
    Q_OBJECT
public:
    explicit ProfilePhotoPrivacyState(QObject* parent = nullptr);

    void start();

    [[nodiscard]] const QString& selected() const { return selected_; }
    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] bool isSaving() const { return saving_; }

    void choose(const QString& value);

signals:
    void changed();
    void message(const QString& text);

private:
    QCoro::Task<> load();
    QCoro::Task<> save(QString value, QString previous);

    QString selected_ = QStringLiteral("everyone");
    bool loading_ = true;
    bool saving_ = false;
};
