#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;

namespace platform {

// The computer's password question: the reason, the account's name and a hidden field.
// It answers with the typed password, or nothing when cancelled.
class PasswordPromptDialog final : public QDialog {
    Q_OBJECT
public:
    PasswordPromptDialog(const QString& reason, const QString& user, bool retry,
                         QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* field() const { return field_; }

    // Opens a prompt over the program's active window and awaits the answer.
    static QCoro::Task<std::optional<QString>> ask(QString reason, QString user, bool retry);

private:
    QLineEdit* field_;
};

}  // namespace platform
