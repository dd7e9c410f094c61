#pragma once

#include <QWidget>

class QLabel;
class QAbstractButton;
class SplashState;

// The page of "/": the logo on the brand gradient while the session is restored, then a go
// to the route the state chose. After 8 s of waiting for a stored sign-in it offers
// "Sign in with phone number".
class SplashScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);

    [[nodiscard]] SplashState& state() const { return *state_; }
    [[nodiscard]] QAbstractButton* signInButton() const { return signInButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onRouteChosen(const QString& path, bool drainShares);

    SplashState* state_;
    QLabel* slowNote_;
    QAbstractButton* signInButton_;
    bool started_ = false;
};
