#pragma once

#include <QWidget>

class FindUserState;
struct FsUser;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class QAbstractButton;

// "/find-user": finds a colleague by username, phone number or a picked contact, and opens
// a direct chat or rings them from the result card; a number that belongs to nobody can be
// invited by SMS. The logic is FindUserState's.
class FindUserScreen final : public QWidget {
    Q_OBJECT
public:
    explicit FindUserScreen(QWidget* parent = nullptr);

    [[nodiscard]] FindUserState& state() const { return *state_; }
    [[nodiscard]] QTabBar* tabBar() const { return tabs_; }
    [[nodiscard]] QLineEdit* usernameField() const { return username_; }
    [[nodiscard]] QLineEdit* phoneField() const { return phone_; }
    [[nodiscard]] QAbstractButton* countryButton() const { return country_; }
    [[nodiscard]] QAbstractButton* pickContactButton() const { return pick_; }
    // The result area of a tab (0 username, 1 phone, 2 contacts).
    [[nodiscard]] QWidget* resultOf(int tab) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildUsernameTab();
    QWidget* buildPhoneTab();
    QWidget* buildContactsTab();
    void syncUsername();
    void syncPhone();
    void syncContacts();
    QWidget* cardFor(const FsUser& user, QWidget* parent);
    void chooseCountry();

    FindUserState* state_;
    QTabBar* tabs_;
    QStackedWidget* pages_;
    QLineEdit* username_ = nullptr;
    QWidget* usernameSearch_ = nullptr;
    QWidget* usernameSpinner_ = nullptr;
    QVBoxLayout* usernameResult_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QAbstractButton* country_ = nullptr;
    QWidget* phoneSearch_ = nullptr;
    QWidget* phoneSpinner_ = nullptr;
    QVBoxLayout* phoneResult_ = nullptr;
    QAbstractButton* pick_ = nullptr;
    QVBoxLayout* contactsResult_ = nullptr;
    QList<QVBoxLayout*> results_;
};
