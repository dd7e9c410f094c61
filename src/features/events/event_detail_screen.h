#pragma once

#include <QWidget>

#include "core/firestore/fs_event.h"

class QAbstractButton;

// "/event": one event's banner, title, notice, time, venue and description, and the ways to
// attend it: the program's own meeting lobby, an outside meeting, an outside details page.
class EventDetailScreen final : public QWidget {
    Q_OBJECT
public:
    explicit EventDetailScreen(FsEvent event, QWidget* parent = nullptr);

    // "EEE, MMM d · h:mm a", and " – " with the end's time when there is an end.
    [[nodiscard]] static QString when(const FsEvent& event);
    [[nodiscard]] QAbstractButton* joinInAppButton() const { return inApp_; }
    [[nodiscard]] QAbstractButton* joinMeetingButton() const { return meeting_; }
    [[nodiscard]] QAbstractButton* detailsButton() const { return details_; }

private:
    FsEvent event_;
    QAbstractButton* inApp_ = nullptr;
    QAbstractButton* meeting_ = nullptr;
    QAbstractButton* details_ = nullptr;
};
