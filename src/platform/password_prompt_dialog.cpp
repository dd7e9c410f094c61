/*
 * Shows a modal password dialog and wraps it in a coroutine. The constructor builds the layout and
 * ties the buttons to accept and reject. ask opens the dialog, waits for its finished signal,
 * turns the result into the typed text or no answer, then clears the field and schedules the
 * deletion.
 */
#include "platform/password_prompt_dialog.h"

#include <qcoro/qcorosignal.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

PasswordPromptDialog::PasswordPromptDialog(const QString& reason, const QString& user, bool retry,
                                           QWidget* parent)
    : QDialog(parent), field_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("password_prompt"));
    setWindowTitle(QStringLiteral("Zelqo"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto* title = new QLabel(reason, this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    title->setFont(bold);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* line = new QLabel(
        QStringLiteral("Enter the login password of %1 on this computer.").arg(user), this);
    line->setWordWrap(true);
    column->addWidget(line);
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(QStringLiteral("Password"));
    field_->setMinimumWidth(300);
    column->addWidget(field_);
    // The dialog does not check passwords itself; the caller says whether an earlier one was
    // refused.
    if (retry) {
        auto* error =
            new QLabel(QStringLiteral("That password was not accepted. Try again."), this);
        error->setObjectName(QStringLiteral("password_prompt_error"));
        error->setStyleSheet(QStringLiteral("color: #D32F2F;"));
        column->addWidget(error);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
    // Only the label changes. The button keeps its accept role, so it still triggers accepted.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Unlock"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    field_->setFocus();
}

QCoro::Task<std::optional<QString>> PasswordPromptDialog::ask(QString reason, QString user,
                                                              bool retry) {
    // The active window becomes the parent and deletes the dialog if it is destroyed during the
    // wait; the guarded pointer then turns null.
    QPointer<PasswordPromptDialog> dialog =
        new PasswordPromptDialog(reason, user, retry, QApplication::activeWindow());
    dialog->open();
    // The awaiter resumes from the event loop, after the dialog has closed: it must still be
    // there to be read, so it is deleted here rather than on close.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    std::optional<QString> password;
    // Accepting an empty field gives an empty string, which is distinct from the missing value of
    // a cancelled prompt.
    if (result == QDialog::Accepted) password = dialog->field()->text();
    // Cleared at once, because deleteLater() keeps the field alive until the event loop gets to
    // it.
    dialog->field()->clear();
    dialog->deleteLater();
    co_return password;
}

}  // namespace platform
