#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "core/firestore/fs_user.h"
#include "ui/countries.h"

class UsersRepo;

// The find-user screen's phone tab: the country (India at first) and the typed digits make
// the number searched on submit; a number that belongs to nobody can be invited by SMS.
class PhoneTabState final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinDigits = 6;

    explicit PhoneTabState(QObject* parent = nullptr);

    void setCountry(const ui::Country& country);
    // Digits only: every other character is dropped. Typing does not search.
    void setText(const QString& text);
    void lookupNow();
    void invite();

    [[nodiscard]] const ui::Country& country() const { return country_; }
    [[nodiscard]] const QString& digits() const { return digits_; }
    [[nodiscard]] bool isBusy() const { return busy_; }
    [[nodiscard]] const std::optional<FsUser>& found() const { return found_; }
    [[nodiscard]] const std::optional<QString>& searched() const { return searched_; }
    [[nodiscard]] const std::optional<QString>& message() const { return message_; }

    [[nodiscard]] static QString digitsOf(const QString& text);

signals:
    void changed();
    // A snack bar for the screen.
    void notice(const QString& text);

private:
    [[nodiscard]] QCoro::Task<> lookup(QString number, quint64 generation);
    [[nodiscard]] QCoro::Task<> sendInvite(QString number);

    UsersRepo& users_;
    ui::Country country_;
    QString digits_;
    quint64 generation_ = 0;
    bool busy_ = false;
    std::optional<FsUser> found_;
    std::optional<QString> searched_;
    std::optional<QString> message_;
};
