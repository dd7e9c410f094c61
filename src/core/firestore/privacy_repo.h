#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include "core/firestore/firestore_paths.h"
#include "core/firestore/fs_user.h"

namespace backend {
class Backend;
}

// The privacy choices kept in the member's own document: the mirrors of status and
// last-seen privacy (which the embedded backend applies when it serves the document and the
// stories to others) and the profile-photo choice.
class PrivacyRepo final {
public:
    PrivacyRepo();
    [[nodiscard]] static PrivacyRepo& instance();

    // Each does nothing when nobody is signed in; a failed write is thrown.
    QCoro::Task<> mirrorStatusPrivacy(QString mode, QStringList except, QStringList only);
    QCoro::Task<> mirrorLastSeenPrivacy(QString mode, QStringList except);
    QCoro::Task<> setProfilePhotoPrivacy(QString value);
    // The choices my account holds, read from the backend (never from a cache); none when
    // nobody is signed in.
    QCoro::Task<std::optional<AccountPrivacy>> accountPrivacy();
    // "everyone" when nothing is stored; none when nobody is signed in.
    QCoro::Task<std::optional<QString>> profilePhotoPrivacy();

private:
    QCoro::Task<> merge(backend::Fields fields);

    backend::Backend& backend_;
    const FirestorePaths paths_;
};
