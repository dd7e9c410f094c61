#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QVariant>

#include "ui/overlay.h"

class QLabel;
class QVBoxLayout;

namespace ui {

class Button;
class Surface;

// One button of a dialog and the value it answers with.
struct DialogButton final {
    enum class Kind {
        Text,         // a plain choice ("Cancel")
        Filled,       // the main choice, in the brand colour
        Destructive,  // filled in the danger colour ("Delete", "Block", "End")
    };
    QString label;
    QVariant value;
    Kind kind = Kind::Text;
};

// An alert dialog: a title, a text, optional extra content and two or three buttons. It
// answers with the value of the pressed button, or an empty value when it is dismissed.
class Dialog final : public Overlay {
    Q_OBJECT
public:
    Dialog(const QString& title, const QString& text, const QList<DialogButton>& buttons,
           QWidget* parent = nullptr);

    // Content under the text (a text field, a list of choices); the dialog takes it.
    void setBody(QWidget* body);
    [[nodiscard]] Button* button(int index) const;
    [[nodiscard]] int buttonCount() const { return buttons_.size(); }
    // The button Enter presses: the main choice, or "Cancel" where the main choice destroys.
    [[nodiscard]] Button* defaultButton() const;

    // Opens a dialog over the navigator of `context` and awaits its answer.
    static QCoro::Task<QVariant> ask(QWidget* context, QString title, QString text,
                                     QList<DialogButton> buttons);
    // "Cancel" and a confirm button: true only when the confirm button was pressed.
    static QCoro::Task<bool> confirm(
        QWidget* context, QString title, QString text, QString confirmLabel,
        DialogButton::Kind confirmKind = DialogButton::Kind::Destructive,
        QString cancelLabel = QStringLiteral("Cancel"));

protected:
    void layoutPanel(double shown) override;
    [[nodiscard]] QRect panelRect() const override;
    [[nodiscard]] int panelRadius() const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Surface* card_;
    QVBoxLayout* content_;
    QList<Button*> buttons_;
};

}  // namespace ui
