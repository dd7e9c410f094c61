#pragma once

#include <QAbstractButton>
#include <QLabel>

#include "core/firestore/fs_announcement.h"
#include "core/firestore/fs_event.h"
#include "ui/glyphs.h"

namespace ui {
class NetworkImageView;
}

// The brand-green card of the newest announcement: megaphone, title, body and a chevron.
class AnnouncementBanner final : public QAbstractButton {
    Q_OBJECT
public:
    explicit AnnouncementBanner(QWidget* parent = nullptr);
    void setAnnouncement(const FsAnnouncement& announcement);
    [[nodiscard]] const FsAnnouncement& announcement() const { return announcement_; }
    [[nodiscard]] QSize sizeHint() const override { return {360, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FsAnnouncement announcement_;
};

// One of the two cards under the banner: an icon, a bold title and a small grey line on a
// light-green rounded card.
class ActionCard final : public QAbstractButton {
    Q_OBJECT
public:
    ActionCard(ui::Glyph icon, const QString& title, const QString& subtitle,
               QWidget* parent = nullptr);
    [[nodiscard]] const QString& subtitle() const { return subtitle_; }
    [[nodiscard]] QSize sizeHint() const override { return {170, 92}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::Glyph icon_;
    QString subtitle_;
};

// An event listing: its banner at 16:7 (a light-green box with an event icon when it has none
// or it cannot be loaded), the title, the advance message and the time and venue.
class EventCard final : public QAbstractButton {
    Q_OBJECT
public:
    explicit EventCard(const FsEvent& event, QWidget* parent = nullptr);
    [[nodiscard]] const FsEvent& event() const { return event_; }
    [[nodiscard]] bool showsAdvanceMessage() const;
    [[nodiscard]] QString whenText() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    FsEvent event_;
    ui::NetworkImageView* banner_ = nullptr;
    QWidget* fallback_ = nullptr;
    QLabel* title_;
    QLabel* advance_ = nullptr;
    QLabel* when_;
};

// A section title drawn upper-cased, small, bold and in brand green.
[[nodiscard]] QLabel* sectionHeader(const QString& text, QWidget* parent);
