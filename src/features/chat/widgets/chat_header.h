#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "base/date_time.h"

class ChatHeaderAvatar;
namespace ui {
class IconButton;
}  // namespace ui
class QLabel;
class QMenu;
class SubtitleLine;

// The conversation's top bar: back (on a pushed page), the chat's avatar, its title over
// the subtitle line, and the menu. Brand green in the light theme, the surface in the dark.
class ChatHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    ChatHeader(const QString& chatId, const QString& myUid, const QString& subtitle,
               QWidget* parent = nullptr);

    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;
    void setKind(bool group, bool self);
    void setLastSeen(std::optional<base::DateTime> lastSeen);

    [[nodiscard]] ChatHeaderAvatar* avatar() const { return avatar_; }
    [[nodiscard]] SubtitleLine* subtitle() const { return subtitle_; }
    [[nodiscard]] ui::IconButton* backButton() const { return back_; }
    [[nodiscard]] ui::IconButton* menuButton() const { return menu_; }
    [[nodiscard]] QMenu* menu() const { return popup_; }

signals:
    void titleClicked();
    void wallpaperRequested();
    void mediaRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColours();
    void syncBack();

    ui::IconButton* back_;
    ChatHeaderAvatar* avatar_;
    QWidget* titleBox_;
    QLabel* title_;
    SubtitleLine* subtitle_;
    ui::IconButton* menu_;
    QMenu* popup_;
};
