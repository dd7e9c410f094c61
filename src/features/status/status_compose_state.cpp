/*
 * Starts the composer's posts and picks as detached coroutines and reports their outcome through
 * signals, so callers never wait on a result. A post raises posting_, which blocks further posts,
 * colour changes and library picks until a failure lowers it; success leaves it raised, since
 * posted() ends the page. Camera and library picks share one coroutine that ends in readPicked().
 * Each coroutine takes a QPointer to this object before its first co_await and checks it
 * afterwards, because the object may have been destroyed meanwhile.
 */
#include "features/status/status_compose_state.h"

#include <QFile>
#include <QPointer>

#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/statuses_repo.h"
#include "platform/file_chooser.h"

namespace {

// The picker hands back a JPEG of at most 1600 px; the story's post re-encodes it anyway.
platform::ImagePickOptions storyPick() {
    platform::ImagePickOptions options;
    options.maxWidth = 1600;
    options.maxHeight = 1600;
    options.jpegQuality = 85;
    return options;
}

}  // namespace

StatusComposeState::StatusComposeState(QObject* parent) : QObject(parent) {}

void StatusComposeState::nextBackground() {
    if (posting_) return;
    // Wraps at the end of the six colours: from index 5, (5 + 1) % 6 gives 0.
    backgroundIndex_ = (backgroundIndex_ + 1) % static_cast<int>(kPalette.size());
    emit changed();
}

void StatusComposeState::post(const QString& text) {
    if (posting_) return;
    const std::optional<QString> body = postable(text);
    if (!body) {
        emit message(QStringLiteral("Type something to share"));
        return;
    }
    posting_ = true;
    emit changed();
    // The coroutine takes colour and body by value, so it doesn't depend on locals that are gone
    // once this method returns.
    base::runDetached(postText(background(), *body), QStringLiteral("[status] post text "));
}

QString StatusComposeState::clipped(const QString& typed) {
    return typed.left(kMaxLength);
}

std::optional<QString> StatusComposeState::postable(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

QCoro::Task<> StatusComposeState::postText(quint32 colour, QString body) {
    QPointer<StatusComposeState> self(this);
    try {
        co_await StatusesRepo::instance().postText(colour, body);
    } catch (const std::exception& e) {
        if (!self) co_return;
        // Lowering the flag lets the same text be posted again after a failure.
        posting_ = false;
        emit changed();
        emit message(QStringLiteral("Couldn't post status: ") + failureWords(e));
        co_return;
    }
    if (self) emit posted();
}

void StatusComposeState::pickImage() {
    if (posting_) return;
    base::runDetached(pick(false), QStringLiteral("[status] pick image "));
}

void StatusComposeState::captureFromCamera() {
    base::runDetached(pick(true), QStringLiteral("[status] camera "));
}

QCoro::Task<> StatusComposeState::pick(bool camera) {
    QPointer<StatusComposeState> self(this);
    std::optional<platform::PickedFile> picked;
    try {
        platform::FileChooser& chooser = platform::FileChooser::instance();
        if (camera) {
            picked = co_await chooser.takePhoto(storyPick());
        } else {
            picked = co_await chooser.pickImage(storyPick());
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        if (camera) {
            emit message(QStringLiteral("Couldn't open camera: ") + failureWords(e));
            emit closeRequested();
        } else {
            emit message(QStringLiteral("Couldn't read image: ") + failureWords(e));
        }
        co_return;
    }
    if (!self) co_return;
    if (!picked) {
        // An empty result without an exception is a cancel. A cancelled library pick leaves the
        // page open with no message.
        if (camera) emit closeRequested();
        co_return;
    }
    readPicked(picked->path);
}

void StatusComposeState::readPicked(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit message(QStringLiteral("Couldn't read image: ") + file.errorString());
        return;
    }
    emit imagePicked(file.readAll());
}
