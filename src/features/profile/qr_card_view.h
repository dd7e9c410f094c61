#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "platform/qr_code.h"

// A QR code on a white rounded card: square near-black modules, finder patterns in the
// brand colour, a quiet margin, error correction L in the smallest version that holds the
// text. Text too long for any version shows a short notice instead.
class QrCardView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 260;
    static constexpr int kMargin = 10;

    explicit QrCardView(QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] bool hasCode() const { return code_.has_value(); }
    // The code alone, as drawn (for reading it back).
    [[nodiscard]] QImage render(int side = kSide) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    std::optional<platform::QrCode> code_;
};
