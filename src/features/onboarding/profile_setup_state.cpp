/*
 * Runs the form's three slow jobs, the username check, the photo choice and the save, as detached
 * coroutines. Each holds a QPointer to the state and tests it after waiting, before it touches a
 * member, since the state may be deleted meanwhile. submit() checks the input and hands copies to
 * runSubmit(), which uploads the photo, saves the profile and reads it back to choose the route.
 * checkGeneration_, picking_ and saving_ keep overlapping runs apart.
 */
#include "features/onboarding/profile_setup_state.h"

#include <QPointer>

#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/display_name_rule.h"
#include "core/firestore/storage_repo.h"
#include "core/firestore/username_rule.h"
#include "core/firestore/users_repo.h"
#include "core/navigation/route_paths.h"
#include "features/auth/sign_in_steps.h"
#include "platform/file_chooser.h"

namespace {

constexpr int kPhotoQuality = 80;

}  // namespace

ProfileSetupState::ProfileSetupState(QObject* parent)
    : QObject(parent),
      users_(UsersRepo::instance()),
      storage_(StorageRepo::instance()),
      chooser_(platform::FileChooser::instance()) {}

void ProfileSetupState::checkUsername(const QString& text) {
    debounce_.stop();
    // A newer text makes any answer still on its way stale.
    const quint64 generation = ++checkGeneration_;
    // Too short to judge yet: nothing to say. A name that breaks the rule is never asked about.
    problem_ = text.trimmed().size() < UsernameRule::kMinLength ? QString()
                                                                : UsernameRule::problemWith(text);
    // The generation has already gone up, so shortening the text also discards a check under way,
    // whose answer would otherwise bring back a mark.
    if (text.trimmed().size() < UsernameRule::kMinLength || !problem_.isEmpty()) {
        checking_ = false;
        available_.reset();
        emit changed();
        return;
    }
    checking_ = true;
    emit changed();
    // Changes at 0, 200 and 400 ms lead to one question, at 750 ms.
    debounce_.start(kDebounce, [this, text, generation] {
        base::runDetached(runCheck(text, generation),
                          QStringLiteral("[profile-setup] username check "));
    });
}

QCoro::Task<> ProfileSetupState::runCheck(QString text, quint64 generation) {
    QPointer<ProfileSetupState> self(this);
    UsersRepo* users = &users_;
    std::optional<bool> answer;
    try {
        answer = co_await users->isUsernameAvailable(text);
    } catch (...) {
        // A failed check counts as no answer, not as "taken", so it does not stop submit().
        answer.reset();
    }
    // self is tested first, as checkGeneration_ can be read only while the object exists. If 4 was
    // asked and 5 is current, the answer is dropped and checking_ stays as the newer change left
    // it.
    if (!self || generation != checkGeneration_) co_return;
    checking_ = false;
    available_ = answer;
    emit changed();
}

void ProfileSetupState::pickAvatar() {
    if (picking_) return;
    picking_ = true;
    base::runDetached(runPick(), QStringLiteral("[profile-setup] "));
}

QCoro::Task<> ProfileSetupState::runPick() {
    QPointer<ProfileSetupState> self(this);
    platform::FileChooser* chooser = &chooser_;
    platform::ImagePickOptions options;
    options.jpegQuality = kPhotoQuality;
    std::optional<platform::PickedFile> picked;
    try {
        picked = co_await chooser->pickImage(options);
    } catch (...) {
        // Without this, a failed chooser would leave picking_ set and later clicks would do
        // nothing.
        if (self) picking_ = false;
        throw;
    }
    if (!self) co_return;
    picking_ = false;
    if (!picked) co_return;
    photo_ = picked->path;
    emit changed();
}

void ProfileSetupState::submit(const QString& displayName, const QString& username) {
    // "Done" pressed again while the first save runs saves nothing twice.
    if (saving_) return;
    const QString name = displayName.trimmed();
    if (name.isEmpty()) {
        emit snackBar(QStringLiteral("Please enter your name"));
        return;
    }
    // The profile page's limit holds from the first save; a longer name is refused, not cut.
    if (const QString problem = DisplayNameRule::problemWith(name); !problem.isEmpty()) {
        emit snackBar(problem);
        return;
    }
    if (const QString problem = UsernameRule::problemWith(username); !problem.isEmpty()) {
        problem_ = problem;
        emit changed();
        emit snackBar(problem);
        return;
    }
    // Only a known "taken" stops the save here. Without an answer it goes ahead, and
    // updateProfile() can still refuse with UsernameTakenException.
    if (available_ == false) {
        emit snackBar(QStringLiteral("Pick an available username"));
        return;
    }
    saving_ = true;
    base::runDetached(runSubmit(name, username.trimmed(), photo_),
                      QStringLiteral("[profile-setup] "));
}

QCoro::Task<> ProfileSetupState::runSubmit(QString displayName, QString username,
                                           std::optional<QString> photo) {
    QPointer<ProfileSetupState> self(this);
    // Local pointers let the save go on after the upload without touching this, so a form closed
    // meanwhile still gets its profile written.
    UsersRepo* users = &users_;
    StorageRepo* storage = &storage_;
    try {
        ProfileUpdate extras;
        // The upload comes first because the profile stores its URL; if it fails, the profile is
        // not updated.
        if (photo) extras.avatarUrl = (co_await storage->uploadAvatar(*photo)).downloadUrl;
        co_await users->updateProfile(displayName, username, extras);
    } catch (const UsernameTakenException&) {
        if (!self) co_return;
        saving_ = false;
        emit snackBar(QStringLiteral("Username just got taken — try another"));
        co_return;
    } catch (const std::exception& e) {
        if (!self) co_return;
        saving_ = false;
        emit snackBar(QStringLiteral("Profile save failed: ") + failureWords(e));
        co_return;
    }
    if (!self) co_return;
    std::optional<FsUser> saved;
    try {
        saved = co_await users->fetchById(users->currentUid().value_or(QString()));
    } catch (...) {
        // The profile is saved; "Done" again reads it anew.
        if (self) saving_ = false;
        co_return;
    }
    if (!self) co_return;
    // saving_ stays set on this path, so "Done" starts no second save once the route is out. If no
    // record was found, the home route is used.
    emit goRoute(saved ? SignInSteps::routeFor(*saved) : route_paths::kHome);
}
