#pragma once

#include <QAbstractButton>
#include <optional>

#include "base/date_time.h"
#include "core/firestore/fs_meeting.h"
#include "features/home/tabs/meeting_texts.h"

namespace ui {
class IconButton;
}  // namespace ui

// One meeting of the meetings tab: a kind icon, the title with its labels, the start (or the
// cancellation) and the share and menu buttons. The tab keeps one tile per meeting id.
class MeetingTile final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 68;

    explicit MeetingTile(QWidget* parent = nullptr);

    void setMeeting(const FsMeeting& meeting, const std::optional<QString>& me, base::DateTime now);
    [[nodiscard]] const FsMeeting& meeting() const { return meeting_; }
    [[nodiscard]] ui::IconButton* shareButton() const { return share_; }
    [[nodiscard]] ui::IconButton* moreButton() const { return more_; }
    [[nodiscard]] QString subtitle() const { return subtitle_; }
    [[nodiscard]] QStringList pillTexts() const;
    // What the first line shows at the tile's width: the title as elided and the labels
    // that keep their place beside it.
    [[nodiscard]] QString shownTitle() const;
    [[nodiscard]] QStringList shownPillTexts() const;

    [[nodiscard]] QSize sizeHint() const override { return {360, kHeight}; }

signals:
    void shareRequested();
    void moreRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Heading {
        QString title;
        QList<MeetingTexts::Pill> pills;
    };
    [[nodiscard]] Heading headingLine() const;

    FsMeeting meeting_;
    std::optional<QString> me_;
    QString subtitle_;
    ui::IconButton* share_;
    ui::IconButton* more_;
};
