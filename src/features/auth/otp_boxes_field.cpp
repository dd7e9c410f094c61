/*
 * Draws a one-time code as boxes while an invisible QLineEdit on top holds the text and handles
 * keys, validation and focus. Each text change comes back through onChanged(), which repaints and
 * emits the signals; paintEvent() reads the digits straight from the field, so there is no second
 * copy to keep in step.
 */
#include "features/auth/otp_boxes_field.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>

#include "features/auth/auth_widgets.h"
#include "theme/app_theme.h"
#include "ui/style.h"

namespace {

const QColor kIdleBorder(0xD0, 0xD5, 0xD8);
const QColor kIdleBorderDark(0x3B, 0x4A, 0x54);

// The hidden field's text cursor would show as a stray line beside the boxes.
class NoCursorStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

OtpBoxesField::OtpBoxesField(int count, QWidget* parent)
    : QWidget(parent), count_(count), input_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("otp_boxes"));
    setFocusProxy(input_);
    setCursor(Qt::IBeamCursor);
    input_->setObjectName(QStringLiteral("otp_input"));
    input_->setValidator(new DigitsValidator(count, input_));
    input_->setMaxLength(count);
    input_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    input_->setContextMenuPolicy(Qt::NoContextMenu);
    input_->setDragEnabled(false);
    input_->setFrame(false);
    input_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field only takes the keys: no text, cursor, selection or border of its own shows.
    input_->setStyleSheet(QStringLiteral(
        "QLineEdit { background: transparent; color: transparent; border: none; padding: 0;"
        " selection-background-color: transparent; selection-color: transparent; }"));
    auto* style = new NoCursorStyle;
    // setStyle() doesn't take ownership, so the field is made the parent and deletes the style
    // with itself.
    style->setParent(input_);
    input_->setStyle(style);
    QFont tiny = input_->font();
    tiny.setPixelSize(1);
    input_->setFont(tiny);
    input_->installEventFilter(this);
    connect(input_, &QLineEdit::textChanged, this, &OtpBoxesField::onChanged);
    // Digits always go to the end, whatever was clicked.
    connect(input_, &QLineEdit::cursorPositionChanged, this, [this](int, int position) {
        // Moving the cursor emits this signal again, but then the position equals the length and
        // the call ends there.
        if (position != input_->text().size())
            input_->setCursorPosition(int(input_->text().size()));
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(kBoxHeight);
}

QString OtpBoxesField::text() const {
    return input_->text();
}

void OtpBoxesField::setText(const QString& text) {
    input_->setText(text);
}

// With six boxes and two digits typed this is 2, the third box. With all six typed no box is left
// to fill, hence -1.
int OtpBoxesField::activeBox() const {
    if (!input_->hasFocus()) return -1;
    const int length = int(input_->text().size());
    return length < count_ ? length : -1;
}

QSize OtpBoxesField::sizeHint() const {
    return {count_ * (kBoxWidth + 2 * kBoxGap), kBoxHeight};
}

// Centres the row in the widget. Six boxes in 400 px: a slot is 44 + 8 = 52, the row 312, so it
// starts at 44 and box 1 has its left edge at 44 + 52 + 4 = 100.
QRectF OtpBoxesField::boxRect(int index) const {
    const qreal slot = kBoxWidth + 2 * kBoxGap;
    const qreal left = (width() - slot * count_) / 2.0;
    return {left + index * slot + kBoxGap, (height() - kBoxHeight) / 2.0, qreal(kBoxWidth),
            qreal(kBoxHeight)};
}

void OtpBoxesField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Covering the whole row lets the field receive a click on any box or gap.
    input_->setGeometry(rect());
}

// The highlighted box depends on the field's focus, which changes without a text change, so the
// row is repainted here. The event is passed on for the field to handle.
bool OtpBoxesField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

// Listeners get codeChanged before completed. Text set through setText() arrives here as well, so
// a full code set that way also completes.
void OtpBoxesField::onChanged(const QString& text) {
    update();
    emit codeChanged(text);
    if (text.size() == count_) emit completed(text);
}

void OtpBoxesField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor accent = ui::Style::current().brand;
    const QColor idle = ui::Style::isDark(pal) ? kIdleBorderDark : kIdleBorder;
    const QString code = input_->text();
    const int active = activeBox();
    p.setFont(ui::Style::font(22, QFont::DemiBold));
    for (int i = 0; i < count_; ++i) {
        const bool filled = code.size() > i;
        const bool isActive = i == active;
        const qreal stroke = isActive ? 2 : 1;
        // Insetting by half the pen width keeps the outer edge in place when a box turns active:
        // its 2 px line is inset by 1, the idle 1 px line by 0.5.
        const QRectF box = boxRect(i).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
        p.setBrush(AppTheme::current().colors.surface);
        p.setPen(QPen(filled || isActive ? accent : idle, stroke));
        p.drawRoundedRect(box, 12, 12);
        if (filled) {
            p.setPen(ui::Style::onSurface(pal));
            p.drawText(box, Qt::AlignCenter, code.mid(i, 1));
        }
    }
}
