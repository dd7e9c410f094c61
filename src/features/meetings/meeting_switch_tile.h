#pragma once

#include <QAbstractButton>

class QLabel;

// A settings row: a title, an optional grey subtitle and an on/off switch at its end. The
// whole row toggles; `toggled` carries the new value.
class MeetingSwitchTile final : public QAbstractButton {
    Q_OBJECT
public:
    explicit MeetingSwitchTile(const QString& title, const QString& subtitle = {},
                               QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    QLabel* subtitle_;
};
