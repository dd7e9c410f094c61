/*
 * Builds a titled column of hand-painted radio rows and reports the value of the one clicked. A
 * click emits chosen, then pops the navigator with the value, which is the result that pick awaits
 * from the bottom sheet. The marks are set once at construction and do not move on a click, since
 * the click ends the sheet.
 */
#include "features/settings/radio_sheet.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/bottom_sheet.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

// One choice: the radio mark, the label and its grey line.
class RadioRow final : public QAbstractButton {
public:
    RadioRow(const RadioSheet::Choice& choice, bool selected, QWidget* parent)
        : QAbstractButton(parent), selected_(selected) {
        setCursor(Qt::PointingHandCursor);
        // This text is not painted, as the child label shows it; it gives the button its name for
        // assistive technology.
        setText(choice.label);
        auto* column = new QVBoxLayout(this);
        // The left margin clears the ring, which spans 18 to 38, and leaves 18 px before the text.
        column->setContentsMargins(56, 10, 16, 10);
        column->setSpacing(2);
        auto* label = new ui::PlainLabel(choice.label, this);
        label->setFont(ui::Style::font(15, QFont::DemiBold));
        // Mouse events pass through the label to the row, so the text is part of the click target.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A transparent background lets the pressed fill painted by the row show behind the text.
        label->setStyleSheet(QStringLiteral("background: transparent;"));
        column->addWidget(label);
        if (!choice.subtitle.isEmpty()) {
            auto* sub = new ui::PlainLabel(choice.subtitle, this);
            sub->setWordWrap(true);
            sub->setFont(ui::Style::font(13));
            sub->setAttribute(Qt::WA_TransparentForMouseEvents);
            sub->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                   .arg(ui::Style::secondaryText(palette()).name()));
            column->addWidget(sub);
        }
    }
    [[nodiscard]] QSize sizeHint() const override {
        // Rows are at least 52 px high: a layout hint of 40 gives 52, while one of 70, with a
        // wrapped subtitle, stays 70.
        return {300, std::max(52, layout()->sizeHint().height())};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown()) p.fillRect(rect(), ui::Style::subtleFill(palette()));
        const QColor c =
            selected_ ? ui::Style::current().brand : ui::Style::secondaryText(palette());
        const QRectF ring(18, height() / 2.0 - 10, 20, 20);
        p.setPen(QPen(c, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        if (selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            // The inset of 5 px on each side turns the 20 px ring into a centred dot of 10 px.
            p.drawEllipse(ring.adjusted(5, 5, -5, -5));
        }
    }

private:
    bool selected_;
};

}  // namespace

RadioSheet::RadioSheet(const QString& heading, const QList<Choice>& choices,
                       const QVariant& selected, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("radio_sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);
    auto* title = new ui::PlainLabel(heading, this);
    title->setFont(ui::Style::font(17, QFont::Bold));
    title->setWordWrap(true);
    title->setContentsMargins(20, 4, 20, 8);
    column->addWidget(title);
    for (int i = 0; i < choices.size(); ++i) {
        // An invalid selection marks no row, even if a choice's own value is invalid, and
        // selectedRow stays -1. If several choices hold the selected value, all are marked and the
        // last one's index is kept.
        const bool on = selected.isValid() && choices[i].value == selected;
        if (on) selected_ = i;
        auto* row = new RadioRow(choices[i], on, this);
        rows_.append(row);
        column->addWidget(row);
        // Copied for the click handler, because the list of choices is only borrowed for the
        // constructor.
        const QVariant value = choices[i].value;
        connect(row, &QAbstractButton::clicked, this, [this, value] {
            emit chosen(value);
            // Without a navigator around the sheet, chosen is the only report of the click.
            if (ui::Navigator* nav = ui::Navigator::of(this)) nav->pop(value);
        });
    }
}

QWidget* RadioSheet::row(int index) const {
    // An index out of range gives a null pointer.
    return rows_.value(index);
}

QCoro::Task<QVariant> RadioSheet::pick(QWidget* context, QString heading, QList<Choice> choices,
                                       QVariant selected) {
    // The arguments are held by value in the coroutine, so they do not depend on the caller's
    // variables. The sheet is created without a parent and handed to the bottom sheet.
    co_return co_await ui::BottomSheet::show(context, new RadioSheet(heading, choices, selected));
}
