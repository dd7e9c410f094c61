#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

class ProfileSetupState;
class QLabel;
class QLineEdit;
class QStackedWidget;
class SignInButton;

// The round profile photo of the form: the picked image, or a person on a pale teal ground,
// with a small camera badge at its lower right. A click asks for a photo.
class AvatarPicker final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kRadius = 56;

    explicit AvatarPicker(QWidget* parent = nullptr);

    // An empty path shows the person icon.
    void setPhoto(const QString& path);
    [[nodiscard]] bool hasPhoto() const { return !photo_.isNull(); }
    [[nodiscard]] QSize sizeHint() const override { return {2 * kRadius + 4, 2 * kRadius + 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString path_;
    QPixmap photo_;
};

// "/profile-setup": the first-run profile form. A display name, a unique username checked
// live as it is typed, and an optional photo; "Done" saves them and moves on to the route
// for the saved record.
class ProfileSetupScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ProfileSetupScreen(QWidget* parent = nullptr);

    [[nodiscard]] ProfileSetupState& state() const { return *state_; }
    [[nodiscard]] QLineEdit* nameField() const { return name_; }
    [[nodiscard]] QLineEdit* usernameField() const { return username_; }
    [[nodiscard]] SignInButton* doneButton() const { return done_; }
    // "checking", "available", "taken" or "" for the mark at the username's end.
    [[nodiscard]] QString usernameMark() const;
    // The message under the username field ("" when the name keeps the rule).
    [[nodiscard]] QString usernameProblem() const;

private:
    void sync();

    ProfileSetupState* state_;
    AvatarPicker* avatar_;
    QLineEdit* name_;
    QLineEdit* username_;
    QStackedWidget* mark_;
    QLabel* usernameProblem_;
    SignInButton* done_;
};
