#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;
class SignInButton;
class VerificationPendingState;

// "/verification-pending": the gate of a signed-in member whose account the administrators
// have not verified yet. It explains the wait, shows what is on file, and moves on to
// "/home" by itself the moment the member's record says verified. Offers a support mail
// and signing out.
class VerificationPendingScreen final : public QWidget {
    Q_OBJECT
public:
    explicit VerificationPendingScreen(QWidget* parent = nullptr);

    [[nodiscard]] VerificationPendingState& state() const { return *state_; }
    [[nodiscard]] QString greetingText() const;
    // The facts card, shown only with a record.
    [[nodiscard]] QWidget* factsCard() const { return facts_; }
    // The label and value lines of the facts card.
    [[nodiscard]] QList<QPair<QString, QString>> factLines() const;
    [[nodiscard]] SignInButton* supportButton() const { return support_; }
    [[nodiscard]] SignInButton* signOutButton() const { return signOut_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void confirmSignOut();
    void leaveForHome();

    VerificationPendingState* state_;
    QLabel* greeting_;
    QWidget* facts_;
    QVBoxLayout* factRows_;
    SignInButton* support_;
    SignInButton* signOut_;
    bool started_ = false;
};
