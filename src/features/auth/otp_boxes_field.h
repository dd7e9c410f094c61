#pragma once

#include <QWidget>

class QLineEdit;

// The one-time code as a row of boxes, one digit in each, over a hidden text field that
// takes the typing (digits only, at most `count`). A click anywhere on the row gives that
// field the focus. Emits codeChanged on every change and completed once `count` digits
// are in.
class OtpBoxesField final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxWidth = 44;
    static constexpr int kBoxHeight = 54;
    static constexpr int kBoxGap = 4;  // on each side of a box

    explicit OtpBoxesField(int count, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] QLineEdit* input() const { return input_; }
    [[nodiscard]] int count() const { return count_; }
    // The box that takes the next digit while the field has the focus; -1 otherwise.
    [[nodiscard]] int activeBox() const;

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void codeChanged(const QString& code);
    void completed(const QString& code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onChanged(const QString& text);
    [[nodiscard]] QRectF boxRect(int index) const;

    int count_;
    QLineEdit* input_;
};
