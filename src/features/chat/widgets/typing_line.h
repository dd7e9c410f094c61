#pragma once

#include <QWidget>

#include "base/subscription.h"

// A full-width strip reading "typing…" while someone else in the chat types; hidden
// otherwise (and after an error of the typing list).
class TypingLine final : public QWidget {
    Q_OBJECT
public:
    explicit TypingLine(const QString& chatId, QWidget* parent = nullptr);

    [[nodiscard]] bool showsTyping() const { return typing_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setTyping(bool typing);

    bool typing_ = false;
    base::Subscription typingSub_;
};
