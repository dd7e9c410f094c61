/*
 * Guards and runs the post of one picked photo. The bytes are test-decoded once at construction,
 * and post() starts a detached coroutine only while canSend() holds. A failure lowers posting_ and
 * emits a message; success leaves it raised and emits posted().
 */
#include "features/status/status_image_preview_state.h"

#include <QImage>
#include <QPointer>

#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/statuses_repo.h"
#include "features/status/status_compose_state.h"

// The decode reads the member, not the moved-from argument, so bytes_ must stay declared before
// isImage_.
StatusImagePreviewState::StatusImagePreviewState(QByteArray bytes, QObject* parent)
    : QObject(parent), bytes_(std::move(bytes)), isImage_(!QImage::fromData(bytes_).isNull()) {}

void StatusImagePreviewState::post(const QString& caption) {
    if (!canSend()) return;
    posting_ = true;
    emit changed();
    // Passes a copy of bytes_, cheap through implicit sharing, so a failed post can be repeated.
    base::runDetached(postImage(bytes_, postable(caption)), QStringLiteral("[status] post image "));
}

QString StatusImagePreviewState::clipped(const QString& typed) {
    return typed.left(kMaxCaption);
}

std::optional<QString> StatusImagePreviewState::postable(const QString& caption) {
    return StatusComposeState::postable(caption);
}

QCoro::Task<> StatusImagePreviewState::postImage(QByteArray bytes, std::optional<QString> caption) {
    QPointer<StatusImagePreviewState> self(this);
    try {
        co_await StatusesRepo::instance().postImage(std::move(bytes), std::move(caption));
    } catch (const std::exception& e) {
        if (!self) co_return;
        posting_ = false;
        emit changed();
        emit message(QStringLiteral("Couldn't post status: ") + failureWords(e));
        co_return;
    }
    if (self) emit posted();
}
