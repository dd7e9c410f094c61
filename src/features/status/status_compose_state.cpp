#include "features/status/status_compose_state.h"

#include <QPointer>

#include "base/async.h"
#include "base/errors.h"
#include "core/firestore/statuses_repo.h"

StatusComposeState::StatusComposeState(QObject* parent) : QObject(parent) {}

void StatusComposeState::nextBackground() {
    if (posting_) return;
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
        posting_ = false;
        emit changed();
        emit message(QStringLiteral("Couldn't post status: ") + base::errorText(e));
        co_return;
    }
    if (self) emit posted();
}
