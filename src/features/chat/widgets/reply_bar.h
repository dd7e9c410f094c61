#pragma once

#include <qcoro/qcorotask.h>

#include <QPixmap>
#include <QWidget>
#include <optional>

#include "core/firestore/fs_message.h"

namespace ui {
class IconButton;
}  // namespace ui

// The bar above the composer while a reply is being written: an accent stripe, the author
// ("You" or the chat's title) over a one-line preview of the replied message, its media
// thumbnail for anything but text, and a close button.
class ReplyBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumb = 40;

    explicit ReplyBar(QWidget* parent = nullptr);

    void setTarget(const FsMessage& message, const QString& author);
    [[nodiscard]] const QString& author() const { return author_; }
    [[nodiscard]] const QString& preview() const { return preview_; }
    [[nodiscard]] bool showsThumb() const { return thumb_; }
    [[nodiscard]] ui::IconButton* closeButton() const { return close_; }

    // The preview of a replied message: its text when it is not blank, else its type's label.
    [[nodiscard]] static QString previewOf(const FsMessage& message);

    [[nodiscard]] QSize sizeHint() const override { return {300, 56}; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> loadPicture(QString url);

    ui::IconButton* close_;
    QString author_;
    QString preview_;
    bool thumb_ = false;
    FsMsgType type_ = FsMsgType::Text;
    QString url_;
    QPixmap picture_;
};
