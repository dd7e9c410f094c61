#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>

#include "core/firestore/fs_published_session.h"
#include "features/meetings/past_sessions_state.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

// "/past-sessions", the meeting library: the recordings published on the outside video
// service, newest first; a tap opens one in the browser or the video application.
class PastSessionsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit PastSessionsScreen(QWidget* parent = nullptr);

    using View = PastSessionsState::View;
    [[nodiscard]] View view() const { return state_->view(); }
    [[nodiscard]] const QList<FsPublishedSession>& sessions() const { return state_->sessions(); }
    [[nodiscard]] QLabel* errorLabel() const { return error_; }

    // The video's thumbnail on the service's thumbnail host; none without a video id.
    [[nodiscard]] static std::optional<QUrl> thumbnailUrl(const FsPublishedSession& session);
    // "MMM d, yyyy", or "Published" without a time.
    [[nodiscard]] static QString dateText(const FsPublishedSession& session);
    // Opens the recording's address; says so when the system refuses it.
    void open(const FsPublishedSession& session);

private:
    void sync();
    [[nodiscard]] QWidget* tile(const FsPublishedSession& session);

    PastSessionsState* state_;
    QStackedWidget* body_;
    QWidget* spinner_;
    QLabel* error_;
    QWidget* empty_;
    QWidget* listPage_;
    QVBoxLayout* list_;
};
