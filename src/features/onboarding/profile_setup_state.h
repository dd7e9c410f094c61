#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "base/timer.h"

namespace platform {
class FileChooser;
}
class StorageRepo;
class UsersRepo;

// The profile form without widgets: the live username check (350 ms after the last change),
// the picked photo and the save. Owned by the screen; answers that arrive after it has gone
// change nothing.
class ProfileSetupState final : public QObject {
    Q_OBJECT
public:
    static constexpr base::Millis kDebounce{350};

    explicit ProfileSetupState(QObject* parent = nullptr);

    // Called with the username field's text on every change.
    void checkUsername(const QString& text);
    [[nodiscard]] bool checking() const { return checking_; }
    // The last finished check: free (or mine), taken, or no answer.
    [[nodiscard]] std::optional<bool> available() const { return available_; }
    // Why the typed username cannot be anyone's (shown under the field); empty when it can.
    [[nodiscard]] const QString& usernameProblem() const { return problem_; }

    // Opens the image chooser; a cancelled choice keeps the photo.
    void pickAvatar();
    [[nodiscard]] const std::optional<QString>& photo() const { return photo_; }

    // Saves the profile and moves on; ignored while a save runs.
    void submit(const QString& displayName, const QString& username);
    [[nodiscard]] bool saving() const { return saving_; }

signals:
    void changed();
    void snackBar(const QString& text);
    void goRoute(const QString& path);

private:
    QCoro::Task<> runCheck(QString text, quint64 generation);
    QCoro::Task<> runPick();
    QCoro::Task<> runSubmit(QString displayName, QString username, std::optional<QString> photo);

    UsersRepo& users_;
    StorageRepo& storage_;
    platform::FileChooser& chooser_;
    base::Timer debounce_;
    quint64 checkGeneration_ = 0;
    bool checking_ = false;
    std::optional<bool> available_;
    QString problem_;
    std::optional<QString> photo_;
    bool picking_ = false;
    bool saving_ = false;
};
