/*
 * Shows colour tiles in a bottom sheet and turns the tapped one into a WallpaperChoice.
 * showWallpaperPicker() reads the stored colour, builds the picker with it and awaits the sheet. A
 * tile's click closes that sheet with a QVariant that holds either a colour or the string
 * "default", and the coroutine tells the two apart when it resumes.
 */
#include "features/chat/widgets/wallpaper_picker.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "features/chat/widgets/chat_fonts.h"
#include "features/chat/widgets/chat_wallpaper_pref.h"
#include "theme/chat_palette.h"
#include "ui/bottom_sheet.h"
#include "ui/glyphs.h"
#include "ui/overlay.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kTileRadius = 14;
constexpr int kGap = 12;
const char kDefault[] = "default";

// Compares 8-bit ARGB values, because QColor's own == also looks at the colour spec and the 16-bit
// channels. With no current colour the answer is false.
bool sameArgb(const std::optional<QColor>& a, const QColor& b) {
    return a && a->rgba() == b.rgba();
}

}  // namespace

ColorTile::ColorTile(QColor colour, QString label, bool selected, QWidget* parent)
    : QWidget(parent), colour_(std::move(colour)), label_(std::move(label)), selected_(selected) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
}

QColor ColorTile::contrastFor(const QColor& colour) {
    // Green weighs most and blue least, as the eye sees them: 0xFF2A3942 comes to about 0.21 and
    // gets white, 0xFFE7F5FF to about 0.95 and gets the dark colour.
    const double luminance =
        (0.299 * colour.redF() + 0.587 * colour.greenF() + 0.114 * colour.blueF());
    if (luminance < 0.5) return Qt::white;
    return QColor(0, 0, 0, 222);
}

void ColorTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = ui::Style::isDark(palette());
    const double border = selected_ ? 2.5 : 1.0;
    // A pen is centred on its path, so the box moves in by half the border (1.25 px when
    // selected); otherwise the outer half would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const ChatPalette colours = ChatPalette::forTheme(dark);
    p.setPen(QPen(selected_ ? colours.accent : colours.divider, border));
    p.setBrush(colour_);
    p.drawRoundedRect(box, kTileRadius, kTileRadius);
    const QColor contrast = contrastFor(colour_);
    if (selected_) {
        QColor ring = contrast;
        ring.setAlphaF(0.85f);
        const QRectF circle(box.center().x() - 14, box.center().y() - 14, 28, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(ring);
        p.drawEllipse(circle);
        // The check takes the tile's own colour on a disc of the contrast colour, so it can be
        // read on light and dark tiles alike.
        ui::Glyphs::paint(p, ui::Glyph::Check, circle.adjusted(6, 6, -6, -6), colour_);
    } else if (!label_.isEmpty()) {
        p.setPen(contrast);
        p.setFont(ChatFonts::font(13, QFont::DemiBold));
        p.drawText(box, Qt::AlignCenter, label_);
    }
}

void ColorTile::mouseReleaseEvent(QMouseEvent* event) {
    // Sliding off the tile before letting go gives no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

QList<QColor> WallpaperPicker::palette() {
    QList<QColor> out;
    for (const QRgb argb :
         {0xFFE7F5FFu, 0xFFFFE9ECu, 0xFFFFF6D6u, 0xFFE8E0FFu, 0xFFE0F7FAu, 0xFFEFEAE2u, 0xFFE6F4EAu,
          0xFF2A3942u, 0xFF1F2C33u, 0xFF0B141Au, 0xFF1E2226u}) {
        out.append(QColor::fromRgba(argb));
    }
    return out;
}

WallpaperPicker::WallpaperPicker(std::optional<QColor> current, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("wallpaper_picker"));
    // The static palette() of this class hides the one of QWidget, so the widget's palette needs
    // the qualified name.
    const ChatPalette colours = ChatPalette::of(QWidget::palette());
    auto* title = new ui::PlainLabel(QStringLiteral("Chat wallpaper"), this);
    title->setFont(ChatFonts::font(18, QFont::Bold));
    auto* note =
        new ui::PlainLabel(QStringLiteral("Applies to every chat. Tap a tile to preview — your "
                                          "choice saves the moment you tap it."),
                           this);
    note->setFont(ChatFonts::font(13));
    note->setWordWrap(true);
    QPalette soft = note->palette();
    soft.setColor(QPalette::WindowText, colours.secondaryText);
    note->setPalette(soft);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(kGap);
    grid->setVerticalSpacing(kGap);
    auto add = [&](ColorTile* tile, const QVariant& result) {
        connect(tile, &ColorTile::clicked, this, [this, result] {
            // The sheet is looked up at click time, because the picker is built before it is put
            // into one.
            if (ui::Overlay* sheet = ui::Overlay::of(this)) sheet->close(result);
        });
        // The position comes from the count before the append: the sixth tile finds 5 in the list
        // and lands in row 1, column 1.
        grid->addWidget(tile, int(tiles_.size()) / kColumns, int(tiles_.size()) % kColumns);
        tiles_.append(tile);
    };
    add(new ColorTile(ChatPalette::defaultWallpaper(colours.dark), QStringLiteral("Default"),
                      !current, this),
        QVariant(QString::fromLatin1(kDefault)));
    for (const QColor& colour : palette())
        add(new ColorTile(colour, QString(), sameArgb(current, colour), this), colour);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(8);
    column->addWidget(title);
    column->addWidget(note);
    column->addSpacing(8);
    column->addLayout(grid);
    column->setAlignment(grid, Qt::AlignLeft);
}

void WallpaperPicker::paintEvent(QPaintEvent*) {}

QCoro::Task<WallpaperChoice> showWallpaperPicker(QWidget* context) {
    // The view may be destroyed during the await; the QPointer then reads as null where a plain
    // pointer would dangle.
    QPointer<QWidget> view(context);
    std::optional<QColor> current;
    try {
        current = co_await ChatWallpaperPref::readAsync();
    } catch (const std::exception&) {
        // A failed read counts as no stored colour, so the sheet still opens, with "Default"
        // marked.
        current.reset();
    }
    if (!view) co_return WallpaperChoice{};
    const ui::SheetOptions options;
    const QVariant result =
        co_await ui::BottomSheet::show(view, new WallpaperPicker(current), options);
    // The type is tested first, as a QVariant holding a colour also converts to a string. A result
    // that is neither a colour nor "default" ends as no choice.
    if (result.metaType() == QMetaType::fromType<QColor>()) {
        co_return WallpaperChoice{WallpaperChoice::Kind::Colour, result.value<QColor>()};
    }
    if (result.toString() == QLatin1String(kDefault))
        co_return WallpaperChoice{WallpaperChoice::Kind::Default, {}};
    co_return WallpaperChoice{};
}
