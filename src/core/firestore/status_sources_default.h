#pragma once

#include "core/firestore/statuses_repo.h"

class AppPrefs;
class ContactBook;
class UsersRepo;

// The statuses repository's sources in the program: the status privacy preference, the
// author's profile through the users repository (and its cache), and the phone book.
class DefaultStatusSources final : public StatusSources {
public:
    DefaultStatusSources();

    [[nodiscard]] StatusAudience audience() const override;
    QCoro::Task<std::optional<QString>> phoneOf(QString uid) override;
    [[nodiscard]] std::optional<QString> nameFor(const QString& phone) const override;

private:
    AppPrefs& prefs_;
    UsersRepo& users_;
    ContactBook& contacts_;
};
