/*
 * Card widget that shows the texts it is given and leaves the response to its two buttons to
 * whoever listens to its signals.
 */
#pragma once

#include <QWidget>

#include "core/firestore/fs_user.h"

class QAbstractButton;

// A found colleague: avatar, name and username, a voice-call button and "Chat".
class UserResultCard final : public QWidget {
    Q_OBJECT
public:
    UserResultCard(const FsUser& user, const QString& title, const QString& subtitle,
                   QWidget* parent = nullptr);

    [[nodiscard]] QAbstractButton* chatButton() const { return chat_; }
    [[nodiscard]] QAbstractButton* callButton() const { return call_; }

signals:
    void chatRequested();
    void callRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Both are set in the constructor and are children of the card, which deletes them.
    QAbstractButton* chat_;
    QAbstractButton* call_;
};
