#pragma once

#include <QAbstractButton>
#include <QColor>
#include <optional>

class QHBoxLayout;
class RowImages;

// One row of the status tab: a round avatar (the picture, else a person icon) inside an
// optional ring, with an optional plus badge, a title and a subtitle, and trailing buttons.
// The whole row takes the tap.
class StatusRow final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 72;

    explicit StatusRow(QWidget* parent = nullptr);

    void setAvatarUrl(const QString& url);
    void setRing(std::optional<QColor> ring);
    void setPlusBadge(bool shown);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    // A button at the end of the row; the row takes ownership.
    void addTrailing(QWidget* widget);

    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] const QString& subtitle() const { return subtitle_; }
    [[nodiscard]] const std::optional<QColor>& ring() const { return ring_; }
    [[nodiscard]] const QString& avatarUrl() const { return avatarUrl_; }

    [[nodiscard]] QSize sizeHint() const override { return {360, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RowImages* images_;
    QHBoxLayout* trailing_;
    QString avatarUrl_;
    std::optional<QColor> ring_;
    bool plus_ = false;
    QString title_;
    QString subtitle_;
};
