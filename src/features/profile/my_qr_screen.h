#pragma once

#include <QWidget>

class MyQrState;
class QLabel;
class QStackedLayout;
class QrCardView;

// My contact card as a QR code that any camera or contacts app can read, with my name,
// handle and institution beneath, and "Share contact" and "Copy @handle".
class MyQrScreen final : public QWidget {
    Q_OBJECT
public:
    explicit MyQrScreen(QWidget* parent = nullptr);

    [[nodiscard]] MyQrState& state() { return *state_; }
    [[nodiscard]] QrCardView* card() const { return card_; }

private:
    void sync();

    MyQrState* state_;
    QStackedLayout* stack_;
    QrCardView* card_;
    QLabel* name_;
    QLabel* handle_;
    QLabel* institution_;
};
