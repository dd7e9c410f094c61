#pragma once

#include <QAbstractButton>
#include <optional>

struct FsUser;
class ChatAvatar;
class QLabel;

// The hub's profile card: my avatar, name and handle with my status line, and a QR icon.
// A click opens my profile.
class SettingsProfileCard final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsProfileCard(QWidget* parent = nullptr);

    void setUser(const std::optional<FsUser>& me);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QSize sizeHint() const override { return {320, 88}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColors();
    void elide();

    ChatAvatar* avatar_;
    QLabel* title_;
    QLabel* subtitle_;
};
