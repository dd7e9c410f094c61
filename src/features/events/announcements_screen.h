#pragma once

#include <QList>
#include <QWidget>

#include "core/firestore/fs_announcement.h"
#include "features/events/announcements_state.h"

class QStackedWidget;
class QVBoxLayout;

// "/announcements": the active announcements among the newest, as cards with their date and
// an "Open link" button where they carry a link.
class AnnouncementsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AnnouncementsScreen(QWidget* parent = nullptr);

    using View = AnnouncementsState::View;
    [[nodiscard]] View view() const { return state_->view(); }
    [[nodiscard]] const QList<FsAnnouncement>& announcements() const {
        return state_->announcements();
    }

private:
    void sync();
    [[nodiscard]] QWidget* card(const FsAnnouncement& announcement);

    AnnouncementsState* state_;
    QStackedWidget* body_;
    QWidget* spinner_;
    QWidget* empty_;
    QWidget* listPage_;
    QVBoxLayout* list_;
};
