#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/glyphs.h"

namespace ui {
class NetworkImageView;
}

// A round avatar: the picture at a URL (this program's storage or https only) over a
// fallback circle with a letter or an icon, shown while it loads, when it fails and when
// there is no picture.
class ChatAvatar final : public QWidget {
    Q_OBJECT
public:
    explicit ChatAvatar(int diameter, QWidget* parent = nullptr);

    void setUrl(const QString& url);
    void setLetter(const QString& letter);
    void setIcon(ui::Glyph icon);
    void setColours(const QColor& fill, const QColor& foreground);
    [[nodiscard]] const QString& url() const { return url_; }
    [[nodiscard]] const QString& letter() const { return letter_; }

    [[nodiscard]] QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int diameter_;
    QString url_;
    QString letter_;
    std::optional<ui::Glyph> icon_ = ui::Glyph::Avatar;
    QColor fill_;
    QColor foreground_ = Qt::white;
    ui::NetworkImageView* image_;
};
