/*
 * Reads the stored choice once, then shows each new choice at once and saves it in the background.
 * Both coroutines run detached and may outlast the page, so each watches the object through a
 * QPointer and leaves after its await if it is gone.
 */
#include "features/settings/profile_photo_privacy_state.h"

#include <QPointer>

#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/privacy_repo.h"

ProfilePhotoPrivacyState::ProfilePhotoPrivacyState(QObject* parent) : QObject(parent) {}

void ProfilePhotoPrivacyState::start() {
    base::runDetached(load(), QStringLiteral("[privacy] photo load "));
}

QCoro::Task<> ProfilePhotoPrivacyState::load() {
    QPointer<ProfilePhotoPrivacyState> self(this);
    std::optional<QString> stored;
    try {
        stored = co_await PrivacyRepo::instance().profilePhotoPrivacy();
    } catch (...) {
        stored = QStringLiteral("everyone");  // a failed read shows the default
    }
    if (!self) co_return;
    // Nobody signed in: nothing to read, and nothing more to wait for.
    if (stored) selected_ = *stored;
    loading_ = false;
    emit changed();
}

void ProfilePhotoPrivacyState::choose(const QString& value) {
    // One save at a time: that way the previous value is always a settled one, never a choice
    // still being written.
    if (saving_ || loading_ || value == selected_) return;
    const QString previous = selected_;
    selected_ = value;
    saving_ = true;
    emit changed();
    base::runDetached(save(value, previous), QStringLiteral("[privacy] photo save "));
}

// Both strings are taken by value, since the coroutine goes on after choose has returned and its
// references may have ended.
QCoro::Task<> ProfilePhotoPrivacyState::save(QString value, QString previous) {
    QPointer<ProfilePhotoPrivacyState> self(this);
    std::optional<QString> failure;
    try {
        co_await PrivacyRepo::instance().setProfilePhotoPrivacy(value);
    } catch (const std::exception& e) {
        failure = failureWords(e);
    }
    if (!self) co_return;
    saving_ = false;
    if (failure) {
        // With "everyone" settled and "nobody" failing to save, the selection returns to
        // "everyone" before changed is emitted.
        selected_ = previous;
        emit message(QStringLiteral("Couldn't save: ") + *failure);
    }
    emit changed();
}
