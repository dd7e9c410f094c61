#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

// What the wallpaper sheet closed with: a colour tile, the "Default" tile, or nothing (it
// was dismissed, or the calling view had gone).
struct WallpaperChoice final {
    enum class Kind { Colour, Default, NoChoice };
    Kind kind = Kind::NoChoice;
    QColor colour;  // Colour only

    friend bool operator==(const WallpaperChoice&, const WallpaperChoice&) = default;
};

// One 92 px tile of the wallpaper sheet.
class ColorTile final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 92;

    ColorTile(QColor colour, QString label, bool selected, QWidget* parent = nullptr);

    [[nodiscard]] const QColor& colour() const { return colour_; }
    [[nodiscard]] const QString& label() const { return label_; }
    [[nodiscard]] bool isSelected() const { return selected_; }
    [[nodiscard]] QSize sizeHint() const override { return {kSize, kSize}; }

    // White on a dark colour, near-black otherwise.
    [[nodiscard]] static QColor contrastFor(const QColor& colour);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor colour_;
    QString label_;
    bool selected_;
};

// The sheet's content: "Chat wallpaper", its note, and the "Default" tile followed by the
// palette. The tile of the current colour carries the check ("Default" when none is set;
// none at all for a colour outside the palette). A tap closes the sheet at once.
class WallpaperPicker final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;

    explicit WallpaperPicker(std::optional<QColor> current, QWidget* parent = nullptr);

    // The colours offered after "Default", in order.
    [[nodiscard]] static QList<QColor> palette();
    [[nodiscard]] const QList<ColorTile*>& tiles() const { return tiles_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ColorTile*> tiles_;
};

// Opens the wallpaper sheet over `context` with the stored colour marked and gives the
// user's choice. Callers store a colour or the default and change nothing on no choice.
[[nodiscard]] QCoro::Task<WallpaperChoice> showWallpaperPicker(QWidget* context);
