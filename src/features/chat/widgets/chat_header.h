#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "base/date_time.h"
#include "features/chat/header_avatar_value.h"

class ChatHeaderAvatar;
namespace ui {
class IconButton;
}  // namespace ui
class QLabel;
class QMenu;
class SubtitleLine;

// The conversation's top bar: back (on a pushed page), the chat's avatar, its title over
// the subtitle line, search, the two call buttons of a direct chat, and the menu. Brand
// green in the light theme, the surface in the dark. Takes values, emits intents.
class ChatHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    explicit ChatHeader(const QString& subtitle, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;
    // The chat's type once known: calls only in a chat that is neither group nor self, and
    // a self chat's title does not react.
    void setKind(bool known, bool group, bool self);
    void setOffersAddMembers(bool offered);
    void setLastSeen(std::optional<base::DateTime> lastSeen);
    void setTyping(bool typing);
    void setAvatar(const HeaderAvatarValue& avatar);

    [[nodiscard]] ChatHeaderAvatar* avatar() const { return avatar_; }
    [[nodiscard]] SubtitleLine* subtitle() const { return subtitle_; }
    [[nodiscard]] ui::IconButton* backButton() const { return back_; }
    [[nodiscard]] ui::IconButton* searchButton() const { return search_; }
    [[nodiscard]] ui::IconButton* videoButton() const { return video_; }
    [[nodiscard]] ui::IconButton* callButton() const { return call_; }
    [[nodiscard]] ui::IconButton* menuButton() const { return menu_; }
    // The menu as it would open now (rebuilt from the current kind on every opening).
    [[nodiscard]] QMenu* menu();
    [[nodiscard]] QStringList menuLabels();

signals:
    void titleClicked();
    void searchRequested();
    void callRequested(bool video);
    void membersRequested();
    void addMembersRequested();
    void wallpaperRequested();
    void mediaRequested();
    void muteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColours();
    void syncBack();
    void rebuildMenu();

    ui::IconButton* back_;
    ChatHeaderAvatar* avatar_;
    QWidget* titleBox_;
    QLabel* title_;
    SubtitleLine* subtitle_;
    ui::IconButton* search_;
    ui::IconButton* video_;
    ui::IconButton* call_;
    ui::IconButton* menu_;
    QMenu* popup_;
    bool group_ = false;
    bool self_ = false;
    bool addMembers_ = true;
};
