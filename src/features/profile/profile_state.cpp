/*
 * Holds the live copy of my record and turns it into display rows, dialog texts and writes.
 * start() subscribes; each record or error updates me_ and hasValue_, and changed() tells the
 * listener to read again. save() checks one field and passes a full set of values to write(),
 * which leaves me_ alone and reports a failure through message(). changeAvatar() runs apart from
 * the saves and is guarded by uploading_. Until a record has arrived, editText() gives empty text
 * and save() does nothing.
 */
#include "features/profile/profile_state.h"

#include <QPointer>

#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/storage_repo.h"
#include "core/firestore/username_rule.h"
#include "core/firestore/username_taken_exception.h"
#include "core/firestore/users_repo.h"
#include "platform/file_chooser.h"

namespace {

QString trimmedOrEmpty(const std::optional<QString>& value) {
    return value ? value->trimmed() : QString();
}

// Camera and library picks share these options, so both ask for the same size limit and JPEG
// quality.
platform::ImagePickOptions avatarPick() {
    platform::ImagePickOptions options;
    options.maxWidth = ProfileState::kAvatarMaxSide;
    options.maxHeight = ProfileState::kAvatarMaxSide;
    options.jpegQuality = 85;
    return options;
}

}  // namespace

ProfileState::ProfileState(QObject* parent) : QObject(parent) {}

void ProfileState::start() {
    // The callbacks hold a QPointer instead of a bare this, so one that arrives after destruction
    // returns early.
    QPointer<ProfileState> self(this);
    subscription_ = UsersRepo::instance().watchMe().listen(
        [self](const std::optional<FsUser>& user) {
            if (!self) return;
            self->me_ = user;
            self->hasValue_ = true;
            emit self->changed();
        },
        [self](std::exception_ptr) {
            if (!self) return;
            // An error drops the record but still counts as an answer: hasValue_ true with me_
            // empty means nothing is there, while hasValue_ false means still waiting.
            self->me_.reset();
            self->hasValue_ = true;
            emit self->changed();
        });
}

QList<ProfileState::Row> ProfileState::rowsFor(const FsUser& user) {
    const QString about = trimmedOrEmpty(user.about);
    const QString institution = trimmedOrEmpty(user.institution);
    // The rows stand in the order of the Field enumerators, so index 1 is Username in both; keep
    // them in step. The last two values of a row are editable and placeholder. An about text of
    // spaces trims to empty and shows "Available" as a placeholder.
    return {
        {ui::Glyph::Person, QStringLiteral("Name"),
         user.displayName.isEmpty() ? QStringLiteral("Add your name") : user.displayName, true,
         user.displayName.isEmpty()},
        {ui::Glyph::AtSign, QStringLiteral("Username"), QStringLiteral("@") + user.username, true,
         false},
        {ui::Glyph::MedicalInfo, QStringLiteral("About"),
         about.isEmpty() ? QStringLiteral("Available") : about, true, about.isEmpty()},
        {ui::Glyph::Medical, QStringLiteral("Institution"),
         institution.isEmpty() ? QStringLiteral("Add institution") : institution, true,
         institution.isEmpty()},
        {ui::Glyph::Phone, QStringLiteral("Phone"),
         user.phoneE164.isEmpty() ? QStringLiteral("—") : user.phoneE164, false, false},
    };
}

// Gives the stored value, not the row's wording: a missing institution yields empty text here,
// never "Add institution".
QString ProfileState::editText(Field field) const {
    if (!me_) return {};
    switch (field) {
        case Field::Name:
            return me_->displayName;
        case Field::Username:
            return me_->username;
        case Field::About:
            return me_->about.value_or(QString());
        case Field::Institution:
            return me_->institution.value_or(QString());
        case Field::Phone:
            return me_->phoneE164;
    }
    return {};
}

QString ProfileState::usernameProblem(const QString& typed) {
    return UsernameRule::problemWith(typed);
}

QString ProfileState::nameProblem(const QString& typed) {
    return DisplayNameRule::problemWith(typed);
}

void ProfileState::save(Field field, const QString& text) {
    if (!me_) return;
    // Only a reference into me_, but write() takes its parameters by value, so the coroutine keeps
    // its own copies when a new record replaces me_ during the await.
    const FsUser& u = *me_;
    const QString value = text.trimmed();
    switch (field) {
        case Field::Name:
            // Never cut: the dialog refuses a longer name before it comes here.
            if (value.isEmpty() || value == u.displayName || !nameProblem(value).isEmpty()) return;
            base::runDetached(write(u, value, u.username, u.about, std::nullopt),
                              QStringLiteral("[profile] name "));
            return;
        case Field::Username: {
            // Normalized before the comparison, so typing the current username in another form
            // that normalizes to it causes no write.
            const QString name = UsernameRule::normalized(value);
            if (!UsernameRule::isValid(name) || name == u.username) return;
            base::runDetached(write(u, u.displayName, name, u.about, std::nullopt),
                              QStringLiteral("[profile] username "));
            return;
        }
        case Field::About:
            // An empty about is a legal value: with "Hi" stored, typing spaces writes an empty
            // text. With nothing stored, the same input equals the fallback and is skipped.
            if (value == u.about.value_or(QString())) return;
            base::runDetached(write(u, u.displayName, u.username, value, std::nullopt),
                              QStringLiteral("[profile] about "));
            return;
        case Field::Institution:
            // Unlike about, an institution can't be emptied here; blank input is ignored.
            if (value.isEmpty() || value == u.institution.value_or(QString())) return;
            base::runDetached(write(u, u.displayName, u.username, u.about, value),
                              QStringLiteral("[profile] institution "));
            return;
        case Field::Phone:
            return;
    }
}

QCoro::Task<> ProfileState::write(FsUser base, QString displayName, QString username,
                                  std::optional<QString> about,
                                  std::optional<QString> institution) {
    QPointer<ProfileState> self(this);
    ProfileUpdate extras;
    extras.about = std::move(about);
    extras.avatarUrl = base.avatarUrl;
    // The institution travels together with the email, and only when the institution itself is
    // edited. Other saves leave both unset in the update.
    if (institution) {
        extras.email = base.email;
        extras.institution = std::move(institution);
    }
    try {
        co_await UsersRepo::instance().updateProfile(displayName, username, extras);
    } catch (const UsernameTakenException&) {
        // The object may be gone after the await, so self is tested before emitting. This handler
        // stands before the general one to give a taken username its own wording.
        if (self)
            emit message(QStringLiteral("@") + username +
                         QStringLiteral(" is taken — try another"));
    } catch (const std::exception& e) {
        if (self) emit message(QStringLiteral("Failed to save: ") + failureWords(e));
    }
}

void ProfileState::changeAvatar(bool camera) {
    if (uploading_) return;
    base::runDetached(uploadAvatar(camera), QStringLiteral("[profile] avatar "));
}

QCoro::Task<> ProfileState::uploadAvatar(bool camera) {
    QPointer<ProfileState> self(this);
    std::optional<platform::PickedFile> picked;
    try {
        platform::FileChooser& chooser = platform::FileChooser::instance();
        if (camera) {
            picked = co_await chooser.takePhoto(avatarPick());
        } else {
            picked = co_await chooser.pickImage(avatarPick());
        }
    } catch (const std::exception& e) {
        if (self) emit message(QStringLiteral("Avatar upload failed: ") + failureWords(e));
        co_return;
    }
    // A cancelled pick ends here without a message and before the flag is raised, so it never
    // shows as an upload.
    if (!self || !picked) co_return;
    // From here on, a caught failure must still run down to the reset at the end; an early return
    // with the object alive would leave changeAvatar() blocked.
    uploading_ = true;
    emit changed();
    try {
        const StorageUploadResult uploaded =
            co_await StorageRepo::instance().uploadAvatar(picked->path);
        // The other fields as they are now, from the live record.
        if (self && self->me_) {
            // A copy, because me_ may be replaced while updateProfile() is awaited.
            const FsUser now = *self->me_;
            ProfileUpdate extras;
            extras.about = now.about;
            extras.avatarUrl = uploaded.downloadUrl;
            co_await UsersRepo::instance().updateProfile(now.displayName, now.username, extras);
        }
    } catch (const std::exception& e) {
        if (self) emit message(QStringLiteral("Avatar upload failed: ") + failureWords(e));
    }
    if (!self) co_return;
    uploading_ = false;
    emit changed();
}
