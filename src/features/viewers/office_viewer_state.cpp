/*
 * Gathers a preview URL from two sources, the message's subscription and the result of a
 * conversion call, and announces each change. Both sources end in setPreview, so whichever comes
 * first shows the preview.
 */
#include "features/viewers/office_viewer_state.h"

#include <QPointer>

#include "backend/errors.h"
#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/message_preview_repo.h"

OfficeViewerState::OfficeViewerState(QString chatId, QString messageId, QObject* parent)
    : QObject(parent), chatId_(std::move(chatId)), messageId_(std::move(messageId)) {}

OfficeViewerState::~OfficeViewerState() = default;

void OfficeViewerState::start() {
    QPointer<OfficeViewerState> self(this);
    message_ = MessagePreviewRepo::instance()
                   .watchPreviewUrl(chatId_, messageId_)
                   .listen([self](const std::optional<QString>& url) {
                       if (self && url) self->setPreview(*url);
                   });
    convert();
}

void OfficeViewerState::convert() {
    // busy_ is cleared only when runConversion ends, so a second request in between is dropped and
    // not counted in calls_.
    if (busy_) return;
    busy_ = true;
    ++calls_;
    emit changed();
    base::runDetached(runConversion(), QStringLiteral("[office] convert "));
}

OfficeViewerState::Body OfficeViewerState::body() const {
    if (previewUrl_) return Body::Preview;
    // A retry leaves the old error_ in place, but busy_ hides it: error set and busy gives
    // Loading, error set and idle gives Error.
    if (!error_ || busy_) return Body::Loading;
    return Body::Error;
}

void OfficeViewerState::setPreview(const QString& url) {
    // The same URL often arrives from both sources; the second arrival emits nothing unless it has
    // an error to clear.
    if (previewUrl_ == url && !error_) return;
    previewUrl_ = url;
    error_.reset();
    emit changed();
}

QCoro::Task<> OfficeViewerState::runConversion() {
    QPointer<OfficeViewerState> self(this);
    std::optional<QString> url;
    std::optional<QString> failure;
    try {
        url = co_await MessagePreviewRepo::instance().generateOfficePreviewNow(chatId_, messageId_);
    } catch (const backend::BackendError& e) {
        failure = e.text().isEmpty() ? e.code() : e.text();
    } catch (const std::exception& e) {
        failure = failureWords(e);
    }
    // A conversion that ends after the page closed changes nothing.
    if (!self) co_return;
    busy_ = false;
    if (url) {
        setPreview(*url);
    } else if (failure) {
        error_ = failure;
    }
    // Needed even after setPreview has emitted or returned early, because busy_ has changed too.
    emit changed();
}
