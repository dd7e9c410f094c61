#pragma once

#include <QWidget>

#include "core/firestore/fs_user.h"

class ChatAvatar;
class QLabel;
namespace ui {
class Button;
}

// Shown above the messages of a direct chat with someone whose number is not in my phone
// book: who they are, "Not a contact · No common groups", and "Add to contacts" / "Block".
class UnknownContactBanner final : public QWidget {
    Q_OBJECT
public:
    explicit UnknownContactBanner(QWidget* parent = nullptr);

    void setPeer(const FsUser& peer);
    [[nodiscard]] ui::Button* addButton() const { return add_; }
    [[nodiscard]] ui::Button* blockButton() const { return block_; }
    [[nodiscard]] QString headline() const;

signals:
    void addRequested();
    void blockRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    ChatAvatar* avatar_;
    QLabel* headline_;
    QLabel* name_;
    QLabel* note_;
    ui::Button* add_;
    ui::Button* block_;
};
