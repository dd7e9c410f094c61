#pragma once

#include <QAbstractButton>
#include <optional>

#include "features/chat/widgets/chat_icons.h"

// A round button around one of the conversation's icons: borderless (the palette's text
// colour, or a given one) or filled with a colour (the send button).
class ChatIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChatIconButton(ChatIcon icon, int diameter = 40, QWidget* parent = nullptr);

    void setIcon(ChatIcon icon);
    [[nodiscard]] ChatIcon chatIcon() const { return icon_; }
    void setColor(const QColor& colour);
    void setFill(const QColor& fill);
    // The icon's share of the diameter.
    void setIconScale(double scale);

    [[nodiscard]] QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ChatIcon icon_;
    int diameter_;
    double iconScale_ = 0.55;
    std::optional<QColor> colour_;
    std::optional<QColor> fill_;
    bool hovered_ = false;
};
