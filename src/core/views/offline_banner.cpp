/*
 * Stacks a painted strip above a child widget in one column, so that opening the strip pushes the
 * child down instead of covering it. The strip's fixed height is what moves: OfflineBannerState's
 * onlineChanged reaches onOnlineChanged, which picks a target height, and every animation step
 * applies the height in between. Hiding waits for the end of the slide, or happens at once when
 * there is no motion to show. The state is started last in the constructor, when the connections
 * that answer it are in place.
 */
#include "core/views/offline_banner.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/views/offline_banner_state.h"
#include "ui/glyphs.h"
#include "ui/style.h"

namespace {

constexpr int kIconSize = 16;
constexpr int kFontSize = 12;

// The strip itself: the danger colour, a cloud-off icon and the text, centred.
class OfflineStrip final : public QWidget {
public:
    explicit OfflineStrip(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("offline_strip"));
        // paintEvent fills the whole rectangle first, so Qt need not erase the background. Any
        // pixel the painting left out would keep stale content.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFont(ui::Style::font(kFontSize, QFont::DemiBold));
        setText(OfflineBanner::kText);
    }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        setAccessibleName(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ui::Style& style = ui::Style::current();
        p.fillRect(rect(), style.danger);
        // Anchored to the bottom, so that the text slides in with the strip.
        const QRect band(0, height() - OfflineBanner::kStripHeight, width(),
                         OfflineBanner::kStripHeight);
        const QFontMetrics fm(font());
        const int textWidth = fm.horizontalAdvance(text_);
        // Centres icon, 8 px gap and text as one group: a width of 400 and a text of 260 give (400
        // - 284) / 2 = 58, with the text starting at 82.
        const int x = (width() - (kIconSize + 8 + textWidth)) / 2;
        ui::Glyphs::paint(
            p, ui::Glyph::CloudOff,
            QRectF(x, band.top() + (band.height() - kIconSize) / 2.0, kIconSize, kIconSize),
            style.onDanger);
        p.setPen(style.onDanger);
        p.drawText(QRect(x + kIconSize + 8, band.top(), textWidth + 2, band.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text_);
    }

private:
    QString text_;
};

}  // namespace

const QString OfflineBanner::kText =
    QStringLiteral("No internet — messages will retry when online");
const QString OfflineBanner::kReconnectingText = QStringLiteral("Reconnecting…");

OfflineBanner::OfflineBanner(QWidget* child, QWidget* parent)
    : QWidget(parent),
      state_(new OfflineBannerState(this)),
      strip_(new OfflineStrip(this)),
      child_(child),
      animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("offline_banner"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    strip_->setFixedHeight(0);
    strip_->hide();
    column->addWidget(strip_);
    child_->setParent(this);
    column->addWidget(child_, 1);

    animation_->setDuration(kAnimationMs);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { strip_->setFixedHeight(v.toInt()); });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        // The signal also ends an opening slide, hence the check: a strip that has just opened
        // must stay visible.
        if (state_->isOnline()) strip_->hide();
    });
    connect(state_, &OfflineBannerState::onlineChanged, this,
            [this](bool online) { onOnlineChanged(online); });
    state_->start();
}

OfflineBanner::~OfflineBanner() = default;

bool OfflineBanner::isOffline() const {
    return !state_->isOnline();
}

QString OfflineBanner::text() const {
    return state_->isReconnecting() ? kReconnectingText : kText;
}

// Can run with false twice in a row, when the state moves between no network and reconnecting; the
// open strip then goes from 32 to 32 and only its text changes.
void OfflineBanner::onOnlineChanged(bool online) {
    // While it slides shut the strip keeps saying what it said.
    if (!online) static_cast<OfflineStrip*>(strip_)->setText(text());
    const int target = online ? 0 : kStripHeight;
    // A running animation ignores start(), so it is stopped first.
    animation_->stop();
    // Renders and tests switch motion off.
    if (ui::Style::current().transitionMs == 0 || !isVisible()) {
        strip_->setFixedHeight(target);
        strip_->setVisible(!online);
        return;
    }
    strip_->show();
    // Starting from the present height lets a slide turn round midway: at 20 px it runs from 20 to
    // 0 without a jump.
    animation_->setStartValue(strip_->height());
    animation_->setEndValue(target);
    animation_->start();
}
